// Keys and certificates through tolvak32 against the real keymgrd: files made by openssl
// added, listed, exported and kept across restarts; keys created from a pool; every bad
// input refused with a message and nothing stored; a locked key manager refusing it all.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "tolvak32.h"

namespace {

using vorn::test::attribute;
using vorn::test::KeymgrSession;
using vorn::test::read_file;
using vorn::test::same_name;

constexpr const char* kPassword = "correct horse";

vorn_name_t name_of(std::uint8_t nsid, std::vector<std::uint8_t> node) {
    vorn_name_t name{};
    name.nsid = nsid;
    name.node.length = static_cast<std::uint32_t>(node.size());
    std::memcpy(name.node.bytes, node.data(), node.size());
    return name;
}

// The text after "label=" on openssl's one line, without the line end.
std::string after_label(const std::string& line) {
    std::string text = line.substr(line.find('=') + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class Entries : public vorn::test::KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        KeymgrSession cli;
        // The first password unlocks, as a key agent does.
        ASSERT_EQ(cli->passwordSet(0, kPassword, ""), KMI_OK);
    }

    kmi_err add(const std::string& data, kmi_added& added, std::uint8_t nsid = 1,
                kmi_kind expected = KMI_KIND_CERTIFICATE, bool replace = false) {
        kmi_addition addition;
        addition.expected = expected;
        addition.data = data;
        addition.nsid = nsid;
        addition.description = "added by a test";
        addition.replace = replace;
        KeymgrSession cli;
        return cli->entryAdd(addition, added);
    }

    std::vector<kmi_certificate> list() {
        std::vector<kmi_certificate> entries;
        KeymgrSession cli;
        EXPECT_EQ(cli->certList(entries), KMI_OK);
        return entries;
    }

    const kmi_certificate* listed(const std::vector<kmi_certificate>& entries,
                                  const vorn_name_t& name) {
        for (const kmi_certificate& entry : entries) {
            if (same_name(entry.name, name)) {
                return &entry;
            }
        }
        return nullptr;
    }

    std::string dir() { return root(); }
};

TEST_F(Entries, ACertificateMadeByOpensslIsListedUnderItsAddressAndExportedByteEqual) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(
        vorn::test::make_certificate(dir(), "gw", "/O=Vorn Test/CN=gateway one",
                                     {"-days", "30", "-addext", "subjectAltName=IP:192.0.2.7"}));
    kmi_added added;
    ASSERT_EQ(add(read_file(dir() + "/gw.pem"), added), KMI_OK) << added.message;
    EXPECT_EQ(added.kind, KMI_KIND_CERTIFICATE);
    EXPECT_TRUE(added.message.empty()) << added.message;
    const vorn_name_t expected = name_of(1, {192, 0, 2, 7});
    EXPECT_TRUE(same_name(added.name, expected));

    auto check = [&] {
        std::vector<kmi_certificate> entries = list();
        const kmi_certificate* entry = listed(entries, expected);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, KMI_KIND_CERTIFICATE);
        bool ok = false;
        const std::string pem = dir() + "/gw.pem";
        for (const auto& [flag, name] :
             std::vector<std::pair<std::string, std::string>>{{"-subject", "SUBJECT"},
                                                              {"-issuer", "ISSUER"},
                                                              {"-enddate", "NOT AFTER"},
                                                              {"-startdate", "NOT BEFORE"},
                                                              {"-serial", "SERIAL"}}) {
            std::string line = vorn::test::openssl({"x509", "-noout", flag, "-in", pem}, ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(attribute(*entry, name), after_label(line)) << flag;
        }
        std::string fingerprint =
            vorn::test::openssl({"x509", "-noout", "-fingerprint", "-sha256", "-in", pem}, ok);
        EXPECT_EQ(attribute(*entry, "SHA-256 FINGERPRINT"), after_label(fingerprint));
        EXPECT_EQ(attribute(*entry, "KEY SIZE"), "256");
        EXPECT_EQ(attribute(*entry, "DESCRIPTION"), "added by a test");

        std::string exported;
        KeymgrSession cli;
        ASSERT_EQ(cli->entryExport(expected, exported), KMI_OK);
        vorn::test::write_file(dir() + "/exported.pem", exported);
        ASSERT_TRUE((vorn::test::openssl({"x509", "-in", dir() + "/exported.pem", "-outform", "DER",
                                          "-out", dir() + "/exported.der"},
                                         ok),
                     ok));
        EXPECT_EQ(read_file(dir() + "/exported.der"), read_file(dir() + "/gw.der"));
    };
    check();
    keymgrd().stop();
    ASSERT_TRUE(keymgrd().start());
    KeymgrSession cli;
    ASSERT_EQ(cli->login(0, kPassword), KMI_OK);
    check();
}

TEST_F(Entries, TheAddressComesFromTheCommonNameOrTheHostElseTheFingerprintNamesIt) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_certificate(dir(), "cn", "/CN=198.51.100.4", {}));
    ASSERT_TRUE(vorn::test::make_certificate(dir(), "host", "/CN=host.example", {}));
    kmi_added added;
    ASSERT_EQ(add(read_file(dir() + "/cn.der"), added), KMI_OK) << added.message;
    EXPECT_TRUE(same_name(added.name, name_of(1, {198, 51, 100, 4})));

    // Without an address it is named by its MD5 fingerprint in name space 8, as a
    // certification authority is, and it says so.
    const std::string host = read_file(dir() + "/host.pem");
    ASSERT_EQ(add(host, added), KMI_OK) << added.message;
    EXPECT_EQ(added.name.nsid, 8);
    bool ok = false;
    const std::string fingerprint =
        vorn::test::openssl({"md5", "-binary", dir() + "/host.der"}, ok);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(added.name.node.bytes), added.name.node.length),
        fingerprint);
    EXPECT_NE(added.message.find("names no IPv4 address"), std::string::npos) << added.message;

    kmi_addition addition;
    addition.data = host;
    addition.nsid = 1;
    addition.nodeGiven = true;
    addition.node = name_of(1, {10, 0, 0, 9}).node;
    KeymgrSession cli;
    ASSERT_EQ(cli->entryAdd(addition, added), KMI_OK) << added.message;
    EXPECT_TRUE(same_name(added.name, name_of(1, {10, 0, 0, 9})));
}

TEST_F(Entries, AnEntryThatExistsIsReplacedOnlyWhenAskedAndRemovedOnRequest) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_certificate(dir(), "a", "/CN=a",
                                             {"-addext", "subjectAltName=IP:10.1.1.1"}));
    ASSERT_TRUE(vorn::test::make_certificate(dir(), "b", "/CN=b",
                                             {"-addext", "subjectAltName=IP:10.1.1.1"}));
    kmi_added added;
    ASSERT_EQ(add(read_file(dir() + "/a.pem"), added), KMI_OK);
    EXPECT_EQ(add(read_file(dir() + "/b.pem"), added), KMI_ERR_EXISTS);
    // Named as people write the address.
    EXPECT_NE(added.message.find("an entry named 1:10.1.1.1 exists already"), std::string::npos)
        << added.message;
    const vorn_name_t name = name_of(1, {10, 1, 1, 1});
    EXPECT_EQ(attribute(*listed(list(), name), "SUBJECT"), "CN = a");
    ASSERT_EQ(add(read_file(dir() + "/b.pem"), added, 1, KMI_KIND_CERTIFICATE, true), KMI_OK);
    EXPECT_EQ(attribute(*listed(list(), name), "SUBJECT"), "CN = b");

    KeymgrSession cli;
    ASSERT_EQ(cli->entryRemove(name), KMI_OK);
    EXPECT_EQ(listed(list(), name), nullptr);
    KeymgrSession again;
    EXPECT_EQ(again->entryRemove(name), KMI_ERR_NOT_FOUND);
}

// A batch is answered addition by addition, in order: each stored or refused on its own,
// one too large for the key manager refused before anything is sent.
TEST_F(Entries, ABatchStoresOrRefusesEachAdditionOnItsOwn) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_certificate(dir(), "a", "/CN=a",
                                             {"-addext", "subjectAltName=IP:10.2.2.1"}));
    ASSERT_TRUE(vorn::test::make_certificate(dir(), "b", "/CN=b",
                                             {"-addext", "subjectAltName=IP:10.2.2.2"}));
    struct Case {
        std::string data;
        kmi_err status;
        const char* message; // a part of the message, "" for none
    };
    const std::vector<Case> cases = {
        {read_file(dir() + "/a.pem"), KMI_OK, ""},
        {"not a certificate", KMI_ERR_INVALID, "not"},
        {std::string(65 * 1024, 'x'), KMI_ERR_INVALID, "larger than 64 KiB"},
        {read_file(dir() + "/a.pem"), KMI_ERR_EXISTS, "an entry named 1:10.2.2.1 exists already"},
        {read_file(dir() + "/b.pem"), KMI_OK, ""},
    };
    std::vector<kmi_addition> additions(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        additions[i].data = cases[i].data;
        additions[i].nsid = 1;
        additions[i].description = "batch " + std::to_string(i);
    }
    std::vector<kmi_err> statuses;
    std::vector<kmi_added> added;
    KeymgrSession cli;
    ASSERT_EQ(cli->entryAddBatch(additions, statuses, added), KMI_OK);
    ASSERT_EQ(statuses.size(), cases.size());
    ASSERT_EQ(added.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(statuses[i], cases[i].status) << added[i].message;
        EXPECT_NE(added[i].message.find(cases[i].message), std::string::npos) << added[i].message;
    }
    const std::vector<kmi_certificate> entries = list();
    EXPECT_EQ(entries.size(), 2U);
    EXPECT_EQ(attribute(*listed(entries, name_of(1, {10, 2, 2, 1})), "DESCRIPTION"), "batch 0");
    EXPECT_EQ(attribute(*listed(entries, name_of(1, {10, 2, 2, 2})), "DESCRIPTION"), "batch 4");

    // A locked key manager answers the whole batch with its refusal.
    KeymgrSession locking;
    ASSERT_EQ(locking->lock(), KMI_OK);
    KeymgrSession locked;
    EXPECT_EQ(locked->entryAddBatch({additions[4]}, statuses, added), KMI_ERR_LOCKED);
    EXPECT_EQ(statuses, std::vector<kmi_err>{KMI_ERR_LOCKED});
}

TEST_F(Entries, ExpiredAndNotYetValidCertificatesAreStoredWithAWarning) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_dated_certificate(dir(), "old", "192.0.2.1", "20200101000000Z",
                                                   "20210101000000Z"));
    ASSERT_TRUE(vorn::test::make_dated_certificate(dir(), "new", "192.0.2.2", "20990101000000Z",
                                                   "21000101000000Z"));
    kmi_added added;
    ASSERT_EQ(add(read_file(dir() + "/old.pem"), added), KMI_OK);
    EXPECT_NE(added.message.find("expired on Jan  1 00:00:00 2021 GMT"), std::string::npos)
        << added.message;
    ASSERT_EQ(add(read_file(dir() + "/new.pem"), added), KMI_OK);
    EXPECT_NE(added.message.find("not valid before"), std::string::npos) << added.message;
    EXPECT_EQ(list().size(), 2u);
}

TEST_F(Entries, KeyCreateNamesTheKeyByTheDigestOfItsPublicValue) {
    const std::string pool(512, 'x'); // as poor as a pool gets: the system's randomness counts
    vorn_name_t first{};
    vorn_name_t second{};
    KeymgrSession cli;
    ASSERT_EQ(cli->keyCreate(pool.data(), pool.size(), "my key", first), KMI_OK);
    ASSERT_EQ(cli->keyCreate(pool.data(), pool.size(), "my key", second), KMI_OK);
    EXPECT_EQ(first.nsid, 8);
    EXPECT_EQ(first.node.length, 16u);
    EXPECT_FALSE(same_name(first, second)) << "the same pool made the same key";

    const std::vector<kmi_certificate> entries = list();
    const kmi_certificate* entry = listed(entries, first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, KMI_KIND_KEY);
    EXPECT_EQ(attribute(*entry, "DESCRIPTION"), "my key");
    EXPECT_EQ(attribute(*entry, "KEY ALGORITHM"), "X25519");

    // The export is the public value, and its digest is the name.
    std::string pem;
    ASSERT_EQ(cli->entryExport(first, pem), KMI_OK);
    EXPECT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u) << pem;
    EXPECT_EQ(pem.find("PRIVATE"), std::string::npos);
    if (vorn::test::have_openssl()) {
        vorn::test::write_file(dir() + "/public.pem", pem);
        bool ok = false;
        vorn::test::openssl({"pkey", "-pubin", "-in", dir() + "/public.pem", "-outform", "DER",
                             "-out", dir() + "/public.der"},
                            ok);
        ASSERT_TRUE(ok);
        std::string der = read_file(dir() + "/public.der");
        vorn::test::write_file(dir() + "/value", der.substr(der.size() - 32));
        std::string md5 = vorn::test::openssl({"dgst", "-md5", "-r", dir() + "/value"}, ok);
        std::string node;
        for (std::uint32_t i = 0; i < first.node.length; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", first.node.bytes[i]);
            node += digits;
        }
        EXPECT_EQ(md5.substr(0, 32), node);
    }
}

// Each file is refused with a message naming what is wrong, and nothing is stored.
TEST_F(Entries, EveryBadInputIsRefusedWithAMessageAndNothingStored) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_certificate(dir(), "c", "/CN=c",
                                             {"-addext", "subjectAltName=IP:10.2.2.2"}));
    bool ok = false;
    vorn::test::openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out",
                         dir() + "/rsa.pem"},
                        ok);
    ASSERT_TRUE(ok);
    vorn::test::openssl({"genpkey", "-algorithm", "X25519", "-out", dir() + "/x.pem"}, ok);
    ASSERT_TRUE(ok);
    const std::string pem = read_file(dir() + "/c.pem");
    const std::string der = read_file(dir() + "/c.der");
    struct Case {
        const char* what;
        std::string data;
        kmi_kind expected;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"not a certificate", "hello, world\n", KMI_KIND_CERTIFICATE, "not a certificate"},
        {"an empty file", "", KMI_KIND_CERTIFICATE, "empty"},
        {"a truncated PEM", pem.substr(0, pem.size() / 2), KMI_KIND_CERTIFICATE, "truncated PEM"},
        {"a PEM with broken base64", pem.substr(0, 40) + "!!!!" + pem.substr(44),
         KMI_KIND_CERTIFICATE, "base64"},
        {"trailing bytes after DER", der + "xyz", KMI_KIND_CERTIFICATE,
         "3 trailing bytes after the DER data"},
        {"a truncated DER", der.substr(0, der.size() - 1), KMI_KIND_CERTIFICATE, "truncated DER"},
        {"over the size", std::string(64 * 1024 + 1, 'A'), KMI_KIND_CERTIFICATE, "64 KiB"},
        {"an RSA private key", read_file(dir() + "/rsa.pem"), KMI_KIND_KEY,
         "RSA private keys are not supported"},
        {"a P-256 private key", read_file(dir() + "/c.key"), KMI_KIND_KEY, "are not supported"},
        {"a certificate as a key", pem, KMI_KIND_KEY, "not a private key"},
        {"a private key as a certificate", read_file(dir() + "/x.pem"), KMI_KIND_CERTIFICATE,
         "add it as a private key"},
        {"a key without an address", read_file(dir() + "/x.pem"), KMI_KIND_KEY, "names no address"},
        {"an encrypted key",
         "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n"
         "-----END ENCRYPTED PRIVATE KEY-----\n",
         KMI_KIND_KEY, "encrypted private keys are not supported"},
    };
    for (const Case& c : cases) {
        kmi_added added;
        EXPECT_EQ(add(c.data, added, 1, c.expected), KMI_ERR_INVALID) << c.what;
        EXPECT_NE(added.message.find(c.message), std::string::npos)
            << c.what << ": " << added.message;
    }
    EXPECT_TRUE(list().empty());
    // A name space no key or certificate takes.
    kmi_added added;
    EXPECT_EQ(add(pem, added, 3), KMI_ERR_INVALID);
    EXPECT_TRUE(list().empty());
}

// A bare public value is named by its digest in name space 8 whatever was chosen, so
// both sides of an exchange name it alike.
TEST_F(Entries, APublicValueIsNamedByItsDigestWhateverNameSpaceWasChosen) {
    vorn_name_t key{};
    KeymgrSession cli;
    ASSERT_EQ(cli->keyCreate("pool", 4, "peer key", key), KMI_OK);
    std::string pem;
    ASSERT_EQ(cli->entryExport(key, pem), KMI_OK);
    kmi_added added;
    // Its own key's public value would replace the private key: never, even when asked.
    EXPECT_EQ(add(pem, added, 1, KMI_KIND_CERTIFICATE, true), KMI_ERR_EXISTS);
    EXPECT_NE(added.message.find("private keys"), std::string::npos) << added.message;
    EXPECT_EQ(listed(list(), key)->kind, KMI_KIND_KEY) << "the private key is still there";
    ASSERT_EQ(cli->entryRemove(key), KMI_OK);
    ASSERT_EQ(add(pem, added, 1), KMI_OK) << added.message;
    EXPECT_EQ(added.kind, KMI_KIND_PUBLIC);
    EXPECT_TRUE(same_name(added.name, key));
    EXPECT_NE(added.message.find("name space 8"), std::string::npos) << added.message;
}

// A peer's public value added with an address keeps its digest name and carries the
// address, which the packet service reads with the public value itself.
TEST_F(Entries, APeersAddressIsKeptWithItsPublicValueAndListedForTheEngine) {
    vorn_name_t own{};
    vorn_name_t peer{};
    KeymgrSession cli;
    ASSERT_EQ(cli->keyCreate("pool", 4, "this host", own), KMI_OK);
    ASSERT_EQ(cli->keyCreate("pool", 4, "the peer", peer), KMI_OK);
    std::string pem;
    ASSERT_EQ(cli->entryExport(peer, pem), KMI_OK);
    ASSERT_EQ(cli->entryRemove(peer), KMI_OK);

    kmi_addition addition;
    addition.data = pem;
    addition.nsid = 1;
    addition.nodeGiven = true;
    addition.node = name_of(1, {192, 0, 2, 7}).node;
    kmi_added added;
    ASSERT_EQ(cli->entryAdd(addition, added), KMI_OK) << added.message;
    EXPECT_TRUE(same_name(added.name, peer));
    EXPECT_NE(added.message.find("192.0.2.7"), std::string::npos) << added.message;
    const std::vector<kmi_certificate> entries = list();
    const kmi_certificate* listedPeer = listed(entries, peer);
    ASSERT_NE(listedPeer, nullptr);
    EXPECT_EQ(attribute(*listedPeer, "ADDRESS"), "192.0.2.7");

    std::vector<kmi_engine_entry> engine;
    ASSERT_EQ(cli->engineEntries(engine), KMI_OK);
    ASSERT_EQ(engine.size(), 2u);
    // Listed in name order: which of the two digests comes first is chance.
    if (same_name(engine[0].name, peer)) {
        std::swap(engine[0], engine[1]);
    }
    EXPECT_TRUE(same_name(engine[0].name, own));
    EXPECT_EQ(engine[0].kind, KMI_KIND_KEY);
    EXPECT_EQ(engine[0].publicValue.size(), 32u);
    EXPECT_TRUE(same_name(engine[1].name, peer));
    EXPECT_EQ(engine[1].kind, KMI_KIND_PUBLIC);
    EXPECT_EQ(engine[1].address, "192.0.2.7");
    // The listed value is the one exported: its PEM ends in the same 32 bytes.
    if (vorn::test::have_openssl()) {
        vorn::test::write_file(dir() + "/peer.pem", pem);
        bool ok = false;
        vorn::test::openssl({"pkey", "-pubin", "-in", dir() + "/peer.pem", "-outform", "DER",
                             "-out", dir() + "/peer.der"},
                            ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(read_file(dir() + "/peer.der").substr(12), engine[1].publicValue);
    }

    // No engine runs on that interface: the key is not given, and says so.
    vorn_name_t used{};
    EXPECT_EQ(cli->engineKey(vorn_name_t{}, "vorn-none0", used), KMI_ERR_ENGINE);
    EXPECT_EQ(cli->engineKey(vorn_name_t{}, "../../etc", used), KMI_ERR_INVALID);
    EXPECT_EQ(cli->engineKey(peer, "vorn-none0", used), KMI_ERR_NOT_FOUND)
        << "a peer's public value is not a key of this host";
}

TEST_F(Entries, ALockedKeyManagerRefusesEveryNewOperation) {
    vorn_name_t key{};
    {
        KeymgrSession cli;
        ASSERT_EQ(cli->keyCreate("pool", 4, "k", key), KMI_OK);
        ASSERT_EQ(cli->lock(), KMI_OK);
    }
    KeymgrSession cli;
    vorn_name_t created{};
    EXPECT_EQ(cli->keyCreate("pool", 4, "k", created), KMI_ERR_LOCKED);
    kmi_addition addition;
    addition.data = "x";
    kmi_added added;
    EXPECT_EQ(cli->entryAdd(addition, added), KMI_ERR_LOCKED);
    std::string pem;
    EXPECT_EQ(cli->entryExport(key, pem), KMI_ERR_LOCKED);
    EXPECT_TRUE(pem.empty());
    EXPECT_EQ(cli->entryRemove(key), KMI_ERR_LOCKED);
    EXPECT_EQ(cli->lock(), KMI_OK) << "locking a locked key manager is no error";
    std::vector<kmi_certificate> entries;
    EXPECT_EQ(cli->certList(entries), KMI_ERR_LOCKED);
    kmi_state state{};
    kmk_state keys{};
    ASSERT_EQ(cli->probe(state, keys), KMI_OK);
    EXPECT_EQ(keys, KMK_STATE_LOCKED);
    // Logging in again opens the same key.
    ASSERT_EQ(cli->login(0, kPassword), KMI_OK);
    EXPECT_EQ(cli->entryExport(key, pem), KMI_OK);
}

} // namespace
