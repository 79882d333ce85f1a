// Trust verdicts against what `openssl verify` and `certtool --verify` say of the same
// certificates with the same anchors, and through the key manager: at add, when an
// intermediate arrives in the store, and in every listing.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "certificate_corpus.h"
#include "certificate_description.h"
#include "certificate_file.h"
#include "certificate_time.h"
#include "certificate_trust.h"
#include "keymgr_database.h"
#include "keymgrd_fixture.h"
#include "parsed_certificate.h"

namespace {

using vorn::test::openssl;

// The path is checked for execute permission in SetUp, and every CertificateTrust test is skipped
// when certtool or openssl is missing.
constexpr const char* kCerttool = "/usr/bin/certtool";

// An empty DER records a failure but is still returned, so a loop over the corpus keeps going and
// reports the other certificates too.
std::string der_of(const std::string& pem) {
    std::string der = vorn::test::certificate_der(pem);
    EXPECT_FALSE(der.empty()) << pem;
    return der;
}

// The text after "label=" of openssl's one line.
std::string openssl_value(const std::vector<std::string>& arguments) {
    // `openssl` reports through `ok` whether the run succeeded, and the printed line comes back
    // even when it failed.
    bool ok = false;
    std::string line = openssl(arguments, ok);
    EXPECT_TRUE(ok);
    // This keeps the text after the first '=' up to the first newline, so "notAfter=Jan  1
    // 00:00:00 2030 GMT\n" gives "Jan  1 00:00:00 2030 GMT". With no '=', npos + 1 wraps to 0 and
    // the whole first line is kept.
    line = line.substr(line.find('=') + 1);
    return line.substr(0, line.find('\n'));
}

class CertificateTrust : public vorn::test::ScratchRootTest {
protected:
    // The order matters: the base SetUp provides root(), the skip comes before anything is
    // written, and the corpus must exist before root.pem is copied in as the only anchor.
    void SetUp() override {
        ScratchRootTest::SetUp();
        if (!vorn::test::have_openssl() || access(kCerttool, X_OK) != 0) {
            GTEST_SKIP() << "needs openssl and certtool (tools/install-deps.sh installs openssl "
                            "and gnutls-bin)";
        }
        std::filesystem::create_directories(anchors());
        std::string why;
        ASSERT_TRUE(m_corpus.make(why)) << why;
        std::filesystem::copy_file(m_corpus.pem("root"), anchors() + "/root.pem");
    }

    // The directory holds root.pem alone, so the root is the only anchor that both the tools and
    // TrustAnchors see.
    std::string anchors() const { return root() + "/anchors"; }

    // What openssl and certtool say of name, with the intermediate offered or not, as this
    // key manager words it; certtool's word where they differ (openssl 3.0 accepts SHA-1
    // signatures at its default level, GnuTLS does not).
    std::string expected_verdict(const std::string& name, bool withIntermediate) {
        const std::string pem = m_corpus.pem(name);
        // The root is the only trusted file, and the intermediate is offered as untrusted, only
        // when asked for, as a candidate issuer.
        std::vector<std::string> verify = {"verify", "-CAfile", anchors() + "/root.pem"};
        if (withIntermediate) {
            verify.insert(verify.end(), {"-untrusted", m_corpus.pem("inter")});
        }
        verify.push_back(pem);
        // The lambda puts the program path in front of the arguments and is invoked at once.
        // openssl's stderr goes to openssl.err.
        const vorn::test::ProgramRun byOpenssl = vorn::test::run_program(
            [&] {
                verify.insert(verify.begin(), vorn::test::kOpenssl);
                return verify;
            }(),
            root() + "/openssl.err");
        // openssl prints its OK on stdout and its "error N at" lines on stderr, so both are
        // searched together.
        const std::string opensslSays =
            byOpenssl.output + vorn::test::read_file(root() + "/openssl.err");
        const std::string chain = root() + "/chain.pem";
        // certtool reads the chain from one file, with the leaf first and then the intermediate
        // when it is offered.
        vorn::test::write_file(
            chain, vorn::test::read_file(pem) +
                       (withIntermediate ? vorn::test::read_file(m_corpus.pem("inter")) : ""));
        const std::string certtoolSays =
            vorn::test::run_program({kCerttool, "--verify", "--load-ca-certificate",
                                     anchors() + "/root.pem", "--infile", chain},
                                    "/dev/null")
                .output;
        // This is checked before the table. For the sha1 certificate openssl says OK and certtool
        // does not, so matching the table first would report a disagreement between the tools and
        // the wrong verdict.
        if (certtoolSays.find("insecure algorithm") != std::string::npos) {
            return "insecure signature algorithm";
        }
        struct Word {
            const char* openssl;
            const char* certtool;
            std::string verdict;
        };
        // The first row whose openssl text is found decides, and certtool's output must then
        // contain that row's phrase. Rows 18 and 20 share certtool's "issuer is unknown", and only
        // openssl's code tells self-signed from issuer unknown. The trusted verdict names the
        // root's subject in oneline form, with -esc_msb so that non-ASCII bytes are not escaped.
        const Word words[] = {
            {": OK", "Verified.",
             "trusted (" +
                 openssl_value({"x509", "-in", anchors() + "/root.pem", "-noout", "-subject",
                                "-nameopt", "oneline,-esc_msb"}) +
                 ")"},
            {"error 10 at", "expired certificate",
             "expired on " + openssl_value({"x509", "-in", pem, "-noout", "-enddate"})},
            {"error 9 at", "not yet valid certificate",
             "not valid before " + openssl_value({"x509", "-in", pem, "-noout", "-startdate"})},
            {"error 7 at", "signature in the certificate is invalid", "signature does not verify"},
            {"error 18 at", "issuer is unknown", "self-signed"},
            {"error 20 at", "issuer is unknown", "issuer unknown"},
        };
        for (const Word& word : words) {
            if (opensslSays.find(word.openssl) != std::string::npos) {
                EXPECT_NE(certtoolSays.find(word.certtool), std::string::npos)
                    << "openssl and certtool differ on " << name << ":\n"
                    << opensslSays << certtoolSays;
                return word.verdict;
            }
        }
        // When no row matches, the empty string returned also makes the caller's comparison fail.
        ADD_FAILURE() << "no verdict read from:\n" << opensslSays << certtoolSays;
        return {};
    }

    // Built with the scratch root at construction, but its certificates are only made in SetUp.
    vorn::test::CertificateCorpus m_corpus{root()};
};

TEST_F(CertificateTrust, EachVerdictAgreesWithOpensslAndCerttoolWithTheSameAnchors) {
    const vorn::x509::TrustAnchors anchors(this->anchors(), false);
    // Kept alive for the whole loop, because `others` holds string_views into it.
    const std::string intermediate = der_of(m_corpus.pem("inter"));
    // "good" is judged both with and without the intermediate. "self", "inter" and "root" are
    // judged alone, since nothing else could issue them.
    for (const auto& [name, withIntermediate] :
         std::vector<std::pair<std::string, bool>>{{"good", true},
                                                   {"good", false},
                                                   {"expired", true},
                                                   {"future", true},
                                                   {"sha1", true},
                                                   {"bad", true},
                                                   {"self", false},
                                                   {"inter", false},
                                                   {"root", false}}) {
        SCOPED_TRACE(name + (withIntermediate ? " with the intermediate" : " alone"));
        std::vector<std::string_view> others;
        if (withIntermediate) {
            others.emplace_back(intermediate);
        }
        // Each verdict is taken at the current second, the same moment at which the tools judge.
        EXPECT_EQ(anchors.verdict(der_of(m_corpus.pem(name)), others, vorn::x509::seconds_now()),
                  expected_verdict(name, withIntermediate));
    }
}

// Adds the certificate file as 192.0.2.<lastByte>; the name it is stored under.
vorn_name_t add_certificate(const std::string& file, std::uint8_t lastByte) {
    // The entry goes under nsid 1 with a four-byte node 192.0.2.<lastByte>, and each call opens a
    // session of its own.
    kmi_addition addition;
    addition.data = vorn::test::read_file(file);
    addition.nsid = 1;
    addition.nodeGiven = true;
    addition.node.length = 4;
    const std::uint8_t address[4] = {192, 0, 2, lastByte};
    std::memcpy(addition.node.bytes, address, 4);
    kmi_added added;
    vorn::test::KeymgrSession session;
    // On failure the key manager's message is shown, and whatever name came back is still
    // returned.
    EXPECT_EQ(session->entryAdd(addition, added), KMI_OK) << added.message;
    return added.name;
}

// The entry is matched on nsid, node length and node bytes. The two bracketed texts tell a missing
// entry from an entry without a TRUST attribute in failure output.
std::string trust_of(const vorn_name_t& name) {
    std::vector<kmi_certificate> entries;
    vorn::test::KeymgrSession cli;
    EXPECT_EQ(cli->certList(entries), KMI_OK);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& listed) {
        return listed.name.nsid == name.nsid && listed.name.node.length == name.node.length &&
               std::memcmp(listed.name.node.bytes, name.node.bytes, name.node.length) == 0;
    });
    if (entry == entries.end()) {
        return "(no entry)";
    }
    for (const auto& [attribute, value] : entry->attributes) {
        if (attribute == "TRUST") {
            return value;
        }
    }
    return "(no TRUST)";
}

TEST_F(CertificateTrust, TheKeyManagerJudgesAtAddAndAgainWhenAnIntermediateArrives) {
    // The key manager's trust directory is the one holding only root.pem.
    vorn::test::Keymgrd keymgrd(socket_path(), root() + "/keymgr", {"--trust-dir", anchors()});
    ASSERT_TRUE(keymgrd.start());
    vorn::test::KeymgrSession cli;
    // A password is set before any add, and the same password is used to log in again after the
    // restart.
    ASSERT_EQ(cli->passwordSet(0, "pass", ""), KMI_OK);
    auto add = [&](const std::string& name, std::uint8_t lastByte) {
        return add_certificate(m_corpus.pem(name), lastByte);
    };
    // The verdict stored with the entry of 192.0.2.<last>, as the add judged it.
    auto stored_trust = [&](const std::string& lastHex) {
        // The node is read straight from the database as a hex literal, so "01" selects
        // x'c0000201', which is 192.0.2.1.
        return vorn::test::query_database(root() + "/keymgr/keymgr.db",
                                          "SELECT value FROM attributes WHERE name = 'TRUST' AND "
                                          "nsid = 1 AND node = x'c00002" +
                                              lastHex + "'");
    };
    // The intermediate is not yet in the store, so good has no known issuer.
    const vorn_name_t good = add("good", 1);
    EXPECT_EQ(trust_of(good), "issuer unknown");
    add("inter", 2);
    const std::string trusted = expected_verdict("good", true);
    EXPECT_EQ(trust_of(good), trusted);
    // A listing serves its verdicts; what the add stored stays.
    EXPECT_EQ(stored_trust("01"), "issuer unknown");
    // An add finds the intermediate stored before it.
    const vorn_name_t again = add("good", 3);
    EXPECT_EQ(stored_trust("03"), trusted);
    EXPECT_EQ(trust_of(again), trusted);

    // Judged again after the key manager starts anew, from what the store holds.
    ASSERT_TRUE(keymgrd.stop());
    // After the restart the session logs in again, and the verdict must come from the store's
    // contents, not from memory.
    ASSERT_TRUE(keymgrd.start());
    ASSERT_EQ(cli->login(0, "pass"), KMI_OK);
    EXPECT_EQ(trust_of(good), expected_verdict("good", true));
}

// A verdict holds for the span judge gives: the same at its first and last second; the
// dates' verdicts are bounded by the chain's dates, the others hold whenever.
TEST_F(CertificateTrust, AVerdictHoldsThroughoutTheSpanItIsGiven) {
    const vorn::x509::TrustAnchors anchors(this->anchors(), false);
    const std::string intermediate = der_of(m_corpus.pem("inter"));
    const std::vector<std::string_view> others{intermediate};
    // One moment is used for every call, so judge and verdict are compared at the same second.
    const std::int64_t now = vorn::x509::seconds_now();
    for (const auto& [name, dated] : std::vector<std::pair<std::string, bool>>{{"good", true},
                                                                               {"expired", true},
                                                                               {"future", true},
                                                                               {"bad", false},
                                                                               {"self", false}}) {
        SCOPED_TRACE(name);
        const std::string der = der_of(m_corpus.pem(name));
        const vorn::x509::Judgement judged = anchors.judge(der, others, now);
        EXPECT_EQ(judged.verdict, anchors.verdict(der, others, now));
        EXPECT_TRUE(judged.holds_at(now));
        // An end left at the int64 extreme means that end is unbounded. Only the dated cases are
        // expected to have both ends bounded.
        const bool bounded = judged.since != std::numeric_limits<std::int64_t>::min() &&
                             judged.until != std::numeric_limits<std::int64_t>::max();
        EXPECT_EQ(bounded, dated);
        if (bounded) {
            EXPECT_EQ(anchors.verdict(der, others, judged.since), judged.verdict);
            // `until` is exclusive: the last second the verdict holds is until - 1.
            EXPECT_EQ(anchors.verdict(der, others, judged.until - 1), judged.verdict);
        }
    }
    // A trusted chain stops being trusted at either end of its span.
    const std::string good = der_of(m_corpus.pem("good"));
    const vorn::x509::Judgement trusted = anchors.judge(good, others, now);
    // One second before since and exactly at until both lie outside the span, and good is then not
    // trusted.
    EXPECT_NE(anchors.verdict(good, others, trusted.since - 1), trusted.verdict);
    EXPECT_NE(anchors.verdict(good, others, trusted.until), trusted.verdict);
}

// A listing serves the verdict kept in the store while nothing it rests on changed, and
// judges anew when the anchors' directory changes, an issuer goes, or the kept row was
// written by anyone but the key manager. SIGHUP reads the anchors anew and serving goes on.
TEST_F(CertificateTrust, AKeptVerdictIsJudgedAgainWhenWhatItRestsOnChanges) {
    // The trust directory starts empty, so good cannot be trusted until the root is copied in.
    const std::string later = root() + "/later-anchors";
    std::filesystem::create_directories(later);
    vorn::test::Keymgrd keymgrd(socket_path(), root() + "/keymgr", {"--trust-dir", later});
    ASSERT_TRUE(keymgrd.start());
    vorn::test::KeymgrSession cli;
    ASSERT_EQ(cli->passwordSet(0, "pass", ""), KMI_OK);
    auto add = [&](const std::string& name, std::uint8_t lastByte) {
        return add_certificate(m_corpus.pem(name), lastByte);
    };
    const std::string database = root() + "/keymgr/keymgr.db";
    const std::string keptForGood =
        "SELECT verdict FROM verdicts WHERE nsid = 1 AND node = x'c0000201'";
    // The intermediate is added first, so the early "issuer unknown" comes from the missing anchor
    // and not from a missing intermediate.
    const vorn_name_t inter = add("inter", 2);
    const vorn_name_t good = add("good", 1);
    EXPECT_EQ(trust_of(good), "issuer unknown");
    EXPECT_EQ(vorn::test::query_database(database, keptForGood), "issuer unknown");

    // Changing the anchors' directory must make the next listing judge anew and rewrite the kept
    // row.
    std::filesystem::copy_file(m_corpus.pem("root"), later + "/root.pem");
    const std::string trusted = expected_verdict("good", true);
    EXPECT_EQ(trust_of(good), trusted);
    EXPECT_EQ(vorn::test::query_database(database, keptForGood), trusted);

    // The row is rewritten outside the key manager. The listing must not serve 'self-signed' but
    // must judge again.
    ASSERT_EQ(vorn::test::query_database(
                  database, "UPDATE verdicts SET verdict = 'self-signed' WHERE node = x'c0000201'"),
              "");
    EXPECT_EQ(trust_of(good), trusted);

    // After SIGHUP the anchors are read anew, and the listing and the process both carry on.
    ASSERT_EQ(::kill(keymgrd.pid(), SIGHUP), 0);
    EXPECT_EQ(trust_of(good), trusted);
    EXPECT_TRUE(keymgrd.running());

    // With its issuer gone from the store, good falls back to "issuer unknown".
    ASSERT_EQ(cli->entryRemove(inter), KMI_OK);
    EXPECT_EQ(trust_of(good), "issuer unknown");
}

} // namespace

namespace {

// The value of the first row with that name, or an empty string when no row has it.
std::string attribute_of(const vorn::x509::CertificateDescription& described,
                         const std::string& name) {
    for (const auto& row : described.rows) {
        if (row.name == name) {
            return row.value;
        }
    }
    return {};
}

TEST(SystemTrust, EveryCertificateOfTheSystemsStoreIsItsOwnAnchorUnlessOutOfDate) {
    const std::string directory = "/etc/ssl/certs";
    if (!std::filesystem::is_directory(directory)) {
        GTEST_SKIP() << "no system certificates in " << directory
                     << " (tools/install-deps.sh installs ca-certificates)";
    }
    // The anchors directory is empty, yet with the second argument true each system certificate is
    // expected to be trusted by itself.
    vorn::test::ScratchDirectory noAnchors;
    const vorn::x509::TrustAnchors anchors(noAnchors.path(), true);
    const std::int64_t now = vorn::x509::seconds_now();
    int seen = 0;
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
        // Only regular files ending in ".pem" are judged, and other entries are passed over.
        if (file.path().extension() != ".pem" || !file.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(file.path().string());
        const std::string der = vorn::test::certificate_der(file.path().string());
        const vorn::x509::ParsedCertificate parsed = vorn::x509::parse_certificate(der);
        // An unparsable certificate stops the test at once, since everything after it needs the
        // parse.
        ASSERT_TRUE(parsed);
        // Its own dates decide (read as the texts openssl agrees with elsewhere): an anchor
        // out of date is still out of date.
        const vorn::x509::CertificateDescription described =
            vorn::x509::describe_certificate(parsed.get(), der);
        ASSERT_TRUE(described.dated);
        // The expected verdict comes from the certificate's own notAfter and subject, read through
        // describe_certificate. A certificate that is not yet valid is not expected here.
        EXPECT_EQ(anchors.verdict(der, {}, now),
                  now > described.notAfter.seconds
                      ? "expired on " + described.notAfter.text
                      : "trusted (" + attribute_of(described, "SUBJECT") + ")");
        ++seen;
    }
    // The skip comes after the loop, so an empty or non-PEM directory is not reported as a pass.
    if (seen == 0) {
        GTEST_SKIP() << "no certificate files in " << directory;
    }
}

} // namespace
