// Which certificates the key manager hands the packet service as peers: only those it
// trusts (a chain to an anchor of the trust directory, signatures, dates and the
// directory's revocation lists), judged at each request; and names that hold a zero byte
// or bytes that are no text, shown whole. Certificates, keys and revocation lists are made
// with python3-cryptography, which signs an X25519 certificate's dates as asked.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entry_import.h"
#include "keymgrd_fixture.h"
#include "openssl_files.h"

namespace {

using vorn::test::read_file;
using vorn::test::write_file;

constexpr const char* kPython = "/usr/bin/python3";

// Writes into argv[1]: ca.pem (Peer CA, a certification authority), other-ca.pem; X25519
// peers signed by Peer CA (good.pem, expired.pem, odd.pem whose DNS name holds a zero
// byte) with their public values (NAME.pub, raw); revocation lists naming good: by Peer
// CA (revokes-good.crl.pem, and DER in revokes-good.crl), one under Peer CA's name but
// signed by Other CA (forged.crl.pem), one by Other CA (other.crl.pem), one that does not
// parse (broken.crl.pem); badname.der, whose subject holds a zero byte and a byte that is
// no UTF-8 (its signature broken by that).
constexpr const char* kMakePki = R"PY(
import datetime, os, sys
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, x25519

out = sys.argv[1]
now = datetime.datetime.utcnow()
day = datetime.timedelta(days=1)

def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])

def write(file, data):
    with open(os.path.join(out, file), "wb") as f:
        f.write(data)

def pem(thing):
    return thing.public_bytes(serialization.Encoding.PEM)

def authority(cn):
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder().subject_name(name(cn)).issuer_name(name(cn))
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - day).not_valid_after(now + 3650 * day)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False,
                                         False), critical=True)
            .sign(key, hashes.SHA256()))
    return key, cert

def peer(cn, issuer_key, issuer, start, end, san=None):
    value = x25519.X25519PrivateKey.generate().public_key()
    builder = (x509.CertificateBuilder().subject_name(name(cn)).issuer_name(issuer.subject)
               .public_key(value).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True))
    if san:
        builder = builder.add_extension(x509.SubjectAlternativeName([x509.DNSName(san)]), False)
    cert = builder.sign(issuer_key, hashes.SHA256())
    write(cn + ".pem", pem(cert))
    write(cn + ".pub", value.public_bytes(serialization.Encoding.Raw,
                                          serialization.PublicFormat.Raw))
    return cert

def crl(key, issuer_name, revoked):
    builder = (x509.CertificateRevocationListBuilder().issuer_name(issuer_name)
               .last_update(now - day).next_update(now + 30 * day))
    for cert in revoked:
        builder = builder.add_revoked_certificate(
            x509.RevokedCertificateBuilder().serial_number(cert.serial_number)
            .revocation_date(now - day).build())
    return builder.sign(key, hashes.SHA256())

ca_key, ca = authority("Peer CA")
other_key, other = authority("Other CA")
write("ca.pem", pem(ca))
write("other-ca.pem", pem(other))
good = peer("good", ca_key, ca, now - day, now + 365 * day)
peer("expired", ca_key, ca, now - 30 * day, now - 2 * day)
peer("odd", ca_key, ca, now - day, now + 365 * day, san="bank.example\0QX.evil.example")
revoking = crl(ca_key, ca.subject, [good])
write("revokes-good.crl.pem", pem(revoking))
write("revokes-good.crl", revoking.public_bytes(serialization.Encoding.DER))
write("forged.crl.pem", pem(crl(other_key, ca.subject, [good])))
write("other.crl.pem", pem(crl(other_key, other.subject, [good])))
write("broken.crl.pem", b"-----BEGIN X509 CRL-----\nMIIBbroken\n-----END X509 CRL-----\n")
badname = peer("badnameZZ", ca_key, ca, now - day, now + 365 * day)
der = badname.public_bytes(serialization.Encoding.DER).replace(b"badnameZZ", b"badname\xff\x00")
write("badname.der", der)
)PY";

class CertificatePeers : public vorn::test::ScratchRootTest {
protected:
    void SetUp() override {
        ScratchRootTest::SetUp();
        std::filesystem::create_directories(pki());
        write_file(root() + "/make_pki.py", kMakePki);
        const vorn::test::ProgramRun made = vorn::test::run_program(
            {kPython, root() + "/make_pki.py", pki()}, root() + "/make_pki.err");
        if (made.status != 0) {
            GTEST_SKIP() << "needs python3 with python3-cryptography to make the certificates: "
                         << read_file(root() + "/make_pki.err");
        }
    }

    std::string pki() const { return root() + "/pki"; }
    std::string trust() const { return root() + "/trust.d"; }
    std::string log() const { return root() + "/keymgrd.log"; }

    // A trust directory holding these files of the PKI, and nothing else.
    void trust_only(const std::vector<std::string>& files) const {
        std::filesystem::remove_all(trust());
        std::filesystem::create_directories(trust());
        for (const std::string& file : files) {
            std::filesystem::copy_file(pki() + "/" + file, trust() + "/" + file);
        }
    }

    // A keymgrd on that directory with a new store in state, its password set.
    std::unique_ptr<vorn::test::Keymgrd> start(const std::string& state) {
        auto keymgrd = std::make_unique<vorn::test::Keymgrd>(
            socket_path(), root() + "/" + state, std::vector<std::string>{"--trust-dir", trust()},
            log());
        EXPECT_TRUE(keymgrd->start());
        vorn::test::KeymgrSession cli;
        EXPECT_EQ(cli->passwordSet(0, "pass", ""), KMI_OK);
        return keymgrd;
    }

    // Adds the PKI's file as the peer 192.0.2.<last>.
    vorn_name_t add(const std::string& file, unsigned char last,
                    const std::string& description = "") {
        kmi_addition addition;
        addition.description = description;
        addition.data = read_file(pki() + "/" + file);
        addition.nsid = 1;
        addition.nodeGiven = true;
        addition.node.length = 4;
        const unsigned char address[4] = {192, 0, 2, last};
        std::copy(address, address + 4, addition.node.bytes);
        kmi_added added;
        vorn::test::KeymgrSession cli;
        EXPECT_EQ(cli->entryAdd(addition, added), KMI_OK) << added.message;
        return added.name;
    }

    // What engineEntries gives of name.
    kmi_engine_entry engine_entry(const vorn_name_t& name) {
        std::vector<kmi_engine_entry> entries;
        vorn::test::KeymgrSession cli;
        EXPECT_EQ(cli->engineEntries(entries), KMI_OK);
        for (const kmi_engine_entry& entry : entries) {
            if (vorn::test::same_name(entry.name, name)) {
                return entry;
            }
        }
        ADD_FAILURE() << "no engine entry for the certificate";
        return {};
    }

    kmi_certificate entry(const vorn_name_t& name) {
        kmi_certificate got;
        vorn::test::KeymgrSession cli;
        EXPECT_EQ(cli->entryGet(name, got), KMI_OK);
        return got;
    }
};

bool starts_with(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// Each case: the trust directory, the certificate added, and what the key manager says of
// it (its TRUST, the engine's note, both as their start) and logs of the directory. An
// empty note: the certificate is a peer, its public value given.
TEST_F(CertificatePeers, OnlyATrustedCertificateIsAPeer) {
    struct Case {
        const char* what;
        std::vector<std::string> trusted;
        const char* certificate;
        const char* trust;
        const char* note;
        const char* logged;
    };
    const Case cases[] = {
        {"signed by an anchor", {"ca.pem"}, "good", "trusted (CN = Peer CA)", "", ""},
        {"its issuer not an anchor", {}, "good", "issuer unknown", "issuer unknown", ""},
        {"revoked in a PEM list",
         {"ca.pem", "revokes-good.crl.pem"},
         "good",
         "revoked on ",
         "certificate revoked on ",
         ""},
        {"revoked in a DER list",
         {"ca.pem", "revokes-good.crl"},
         "good",
         "revoked on ",
         "certificate revoked on ",
         ""},
        {"a list under the anchor's name that it did not sign",
         {"ca.pem", "forged.crl.pem"},
         "good",
         "trusted (CN = Peer CA)",
         "",
         "forged.crl.pem: the revocation list of CN=Peer CA has a signature that does not "
         "verify; not used"},
        {"a list of an issuer that is no anchor",
         {"ca.pem", "other.crl.pem"},
         "good",
         "trusted (CN = Peer CA)",
         "",
         "other.crl.pem: the revocation list of CN=Other CA is not signed by an anchor; not "
         "used"},
        {"a list that does not parse",
         {"ca.pem", "broken.crl.pem"},
         "good",
         "trusted (CN = Peer CA)",
         "",
         "broken.crl.pem: a revocation list in it does not read"},
        {"itself in the trust directory, a leaf",
         {"good.pem"},
         "good",
         "issuer unknown",
         "issuer unknown",
         "good.pem: CN = good is neither a certification authority nor self-signed; not an "
         "anchor"},
        {"expired", {"ca.pem"}, "expired", "expired on ", "certificate expired on ", ""},
    };
    int state = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trust_only(c.trusted);
        write_file(log(), "");
        const auto keymgrd = start("keymgr" + std::to_string(++state));
        const vorn_name_t name = add(std::string(c.certificate) + ".pem", 1);
        const kmi_engine_entry engine = engine_entry(name);
        EXPECT_TRUE(starts_with(vorn::test::attribute(entry(name), "TRUST"), c.trust))
            << vorn::test::attribute(entry(name), "TRUST");
        EXPECT_EQ(engine.address, "192.0.2.1");
        if (c.note[0] == '\0') {
            EXPECT_EQ(engine.publicValue, read_file(pki() + "/" + c.certificate + ".pub"));
            EXPECT_EQ(engine.note, "");
        } else {
            EXPECT_EQ(engine.publicValue, "");
            EXPECT_TRUE(starts_with(engine.note, c.note)) << engine.note;
        }
        EXPECT_NE(read_file(log()).find(c.logged), std::string::npos) << read_file(log());
        ASSERT_TRUE(keymgrd->stop());
    }
}

// The answer follows the trust directory from one request to the next, kept verdicts
// notwithstanding: a revocation list added, taken away, the anchor removed.
TEST_F(CertificatePeers, TheAnswerFollowsTheTrustDirectoryAtTheNextRequest) {
    trust_only({"ca.pem"});
    const auto keymgrd = start("keymgr");
    const vorn_name_t good = add("good.pem", 1);
    const std::string value = read_file(pki() + "/good.pub");
    vorn_name_t pinned{};
    {
        // A bare public value with an address is a peer whatever the anchors.
        vorn::test::KeymgrSession cli;
        vorn_name_t own{};
        ASSERT_EQ(cli->keyCreate("pool", 4, "the pinned peer", own), KMI_OK);
        std::string pem;
        ASSERT_EQ(cli->entryExport(own, pem), KMI_OK);
        ASSERT_EQ(cli->entryRemove(own), KMI_OK);
        write_file(pki() + "/pinned.pem", pem);
        pinned = add("pinned.pem", 2);
    }
    EXPECT_EQ(engine_entry(good).publicValue, value);

    std::filesystem::copy_file(pki() + "/revokes-good.crl.pem", trust() + "/revoked.crl.pem");
    EXPECT_EQ(engine_entry(good).publicValue, "");
    EXPECT_TRUE(starts_with(engine_entry(good).note, "certificate revoked on "))
        << engine_entry(good).note;

    std::filesystem::remove(trust() + "/revoked.crl.pem");
    EXPECT_EQ(engine_entry(good).publicValue, value);

    std::filesystem::remove(trust() + "/ca.pem");
    EXPECT_EQ(engine_entry(good).publicValue, "");
    EXPECT_EQ(engine_entry(good).note, "issuer unknown");
    EXPECT_EQ(engine_entry(pinned).publicValue.size(), 32u);
    EXPECT_EQ(engine_entry(pinned).note, "");
}

// The entry's DESCRIPTION comes with it to the packet service.
TEST_F(CertificatePeers, TheEngineEntryCarriesTheDescription) {
    trust_only({"ca.pem"});
    const auto keymgrd = start("keymgr");
    EXPECT_EQ(engine_entry(add("good.pem", 1, "the branch office")).description,
              "the branch office");
    EXPECT_EQ(engine_entry(add("expired.pem", 2)).description, "");
}

// A DNS name holding a zero byte is shown whole, escaped, where it was cut before; verify
// warns of it in one line.
TEST_F(CertificatePeers, ANameWithAZeroByteIsShownWholeAndVerifyWarns) {
    trust_only({"ca.pem"});
    const auto keymgrd = start("keymgr");
    const vorn_name_t odd = add("odd.pem", 9);
    EXPECT_EQ(vorn::test::attribute(entry(odd), "SUBJECT ALTERNATIVE NAME"),
              "DNS:bank.example\\00QX.evil.example");
    // list quotes it as it quotes every value: the backslash doubled.
    const std::string listed =
        vorn::test::run_program({VORNCONFIG, "list"}, root() + "/list.err").output;
    EXPECT_NE(listed.find("attribute name=\"SUBJECT ALTERNATIVE NAME\" "
                          "value=\"DNS:bank.example\\\\00QX.evil.example\"\n"),
              std::string::npos)
        << listed;

    const vorn::test::ProgramRun verified =
        vorn::test::run_program({VORNCONFIG, "verify", "1:192.0.2.9"}, root() + "/verify.err");
    EXPECT_EQ(verified.status, 0);
    const std::string warning = read_file(root() + "/verify.err");
    EXPECT_EQ(warning, "vornconfig: warning: 1:192.0.2.9: SUBJECT ALTERNATIVE NAME holds a zero "
                       "byte or bytes that are not text (shown as \\XX); the name may not be "
                       "what it seems\n");

    // A trusted certificate with a plain name gets no warning.
    add("good.pem", 1);
    EXPECT_EQ(vorn::test::run_program({VORNCONFIG, "verify", "1:192.0.2.1"}, root() + "/verify.err")
                  .status,
              0);
    EXPECT_EQ(read_file(root() + "/verify.err"), "");
}

// A subject's value holding a zero byte and a byte that is no UTF-8 keeps every byte,
// those two as \XX.
TEST_F(CertificatePeers, ASubjectWithBytesThatAreNoTextIsShownWhole) {
    vorn::keymgr::Imported imported;
    std::string error;
    ASSERT_TRUE(vorn::keymgr::import_entry(read_file(pki() + "/badname.der"), imported, error))
        << error;
    std::string subject;
    for (const auto& attribute : imported.attributes) {
        if (attribute.name == "SUBJECT") {
            subject = attribute.value;
        }
    }
    EXPECT_EQ(subject, "CN = badname\\FF\\00");
}

} // namespace
