// Secrets at rest in the real keymgrd: a private key never shows in the state file or the
// log in any form; a password change killed at any point leaves one password that opens
// every key; a stored entry changed on disk is reported alone; two key managers agree on
// a shared secret and on each other's names; an idle key manager locks.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "keymgr_wire.h"
#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "tolvak32.h"

namespace {

using vorn::test::Keymgrd;
using vorn::test::KeymgrSession;
using vorn::test::read_file;
namespace wire = vorn::keymgr;

std::string hex(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        group |= i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0;
        group |= i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

// Where the tolvak32 clients made from now on connect.
void use_key_manager(const Keymgrd& keymgrd) {
    setenv("VORN_KEYMGR_SOCKET", keymgrd.socket_path().c_str(), 1);
}

kmi_err login(const char* password) {
    KeymgrSession cli;
    return cli->login(0, password);
}

std::string attribute(const kmi_certificate& entry, const std::string& name) {
    for (const auto& [key, value] : entry.attributes) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// The tests' shared-secret request, which only a keymgrd started with the seam answers.
kmi_err shared_secret(const Keymgrd& keymgrd, const vorn_name_t& own, const vorn_name_t& peer,
                      std::string& secret) {
    auto record = [](const vorn_name_t& name) {
        wire::NameRecord r;
        r.nsid = name.nsid;
        r.node.assign(reinterpret_cast<const char*>(name.node.bytes), name.node.length);
        return wire::encode_name_record(r);
    };
    wire::Writer request;
    request.u8(static_cast<std::uint8_t>(wire::Op::sharedSecret));
    request.field(record(own));
    request.field(record(peer));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, keymgrd.socket_path().c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return KMI_ERR_UNREACHABLE;
    }
    const wire::Frame& frame = request.frame();
    wire::write_all(fd, frame.data(), frame.size(), wire::deadline_in(10));
    std::vector<std::uint8_t> body;
    wire::Received got = wire::receive_frame(fd, body, wire::deadline_in(10));
    close(fd);
    wire::Reader reader(body.data(), body.size());
    std::int32_t status = 0;
    std::string_view value;
    if (got != wire::Received::frame || !reader.i32(status)) {
        return KMI_ERR_PROTOCOL;
    }
    if (status == KMI_OK && reader.field(value)) {
        secret.assign(value);
    }
    return static_cast<kmi_err>(status);
}

class Secrets : public vorn::test::ScratchRootTest {
protected:
    std::unique_ptr<Keymgrd> start(const std::string& name, std::vector<std::string> extra = {}) {
        auto keymgrd = std::make_unique<Keymgrd>(root() + "/" + name + ".sock", root() + "/" + name,
                                                 std::move(extra), root() + "/" + name + ".log");
        EXPECT_TRUE(keymgrd->start()) << name << " did not start";
        use_key_manager(*keymgrd);
        return keymgrd;
    }
};

TEST_F(Secrets, AnAddedPrivateKeyShowsInNoFormInTheStateFileOrTheLog) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    bool ok = false;
    vorn::test::openssl({"genpkey", "-algorithm", "X25519", "-out", root() + "/x.pem"}, ok);
    ASSERT_TRUE(ok);
    vorn::test::openssl(
        {"pkey", "-in", root() + "/x.pem", "-outform", "DER", "-out", root() + "/x.der"}, ok);
    ASSERT_TRUE(ok);
    const std::string der = read_file(root() + "/x.der");
    ASSERT_GE(der.size(), 32u);
    const std::string secret = der.substr(der.size() - 32);

    auto keymgrd = start("a");
    KeymgrSession cli;
    ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
    kmi_addition addition;
    addition.expected = KMI_KIND_KEY;
    addition.data = read_file(root() + "/x.pem");
    addition.nsid = 1;
    addition.nodeGiven = true;
    addition.node.length = 4;
    std::memcpy(addition.node.bytes, "\x0a\x00\x00\x01", 4);
    kmi_added added;
    ASSERT_EQ(cli->entryAdd(addition, added), KMI_OK) << added.message;
    EXPECT_EQ(added.kind, KMI_KIND_KEY);
    std::string pem;
    ASSERT_EQ(cli->entryExport(added.name, pem), KMI_OK);
    EXPECT_EQ(pem.find("PRIVATE"), std::string::npos);
    ASSERT_TRUE(keymgrd->stop());

    const std::string pemBody = addition.data.substr(28, 40); // the key's own base64
    for (const std::string& file : {root() + "/a/keymgr.state", root() + "/a.log"}) {
        const std::string text = read_file(file);
        for (const std::string& form : {secret, hex(secret, false), hex(secret, true),
                                        base64(secret), base64(secret).substr(0, 40), pemBody}) {
            EXPECT_EQ(text.find(form), std::string::npos) << file << " holds the secret";
        }
    }
}

TEST_F(Secrets, TwoKeyManagersExchangePublicValuesAndAgreeOnTheSharedSecret) {
    setenv("VORN_KEYMGRD_TEST_SEAM", "shared-secret", 1);
    auto a = start("a");
    auto b = start("b");
    unsetenv("VORN_KEYMGRD_TEST_SEAM");
    vorn_name_t keyA{};
    vorn_name_t keyB{};
    std::string publicA;
    std::string publicB;
    for (auto [keymgrd, key, value] :
         {std::tuple{a.get(), &keyA, &publicA}, std::tuple{b.get(), &keyB, &publicB}}) {
        use_key_manager(*keymgrd);
        KeymgrSession cli;
        ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
        ASSERT_EQ(cli->keyCreate("pool", 4, "mine", *key), KMI_OK);
        ASSERT_EQ(cli->entryExport(*key, *value), KMI_OK);
    }
    std::string secretA;
    std::string secretB;
    for (auto [keymgrd, own, peerValue, peerKey, secret] :
         {std::tuple{a.get(), &keyA, &publicB, &keyB, &secretA},
          std::tuple{b.get(), &keyB, &publicA, &keyA, &secretB}}) {
        use_key_manager(*keymgrd);
        kmi_addition addition;
        addition.data = *peerValue;
        addition.nsid = 1; // whatever the dialog answered
        addition.description = "the peer";
        kmi_added added;
        KeymgrSession cli;
        ASSERT_EQ(cli->entryAdd(addition, added), KMI_OK) << added.message;
        EXPECT_EQ(added.kind, KMI_KIND_PUBLIC);
        // Each side names the other's value as the other names its own key.
        EXPECT_EQ(added.name.nsid, peerKey->nsid);
        EXPECT_EQ(std::memcmp(&added.name.node, &peerKey->node, sizeof added.name.node), 0);
        ASSERT_EQ(shared_secret(*keymgrd, *own, added.name, *secret), KMI_OK);
    }
    EXPECT_EQ(secretA.size(), 32u);
    EXPECT_EQ(secretA, secretB);

    // A key manager started without the seam does not answer it.
    ASSERT_TRUE(a->stop());
    ASSERT_TRUE(a->start());
    use_key_manager(*a);
    ASSERT_EQ(login("pw"), KMI_OK);
    std::string secret;
    EXPECT_EQ(shared_secret(*a, keyA, keyB, secret), KMI_ERR_PROTOCOL);
    EXPECT_TRUE(secret.empty());
}

// Killed at each point of saving a password change, the key manager comes back with the
// old or the new password, never neither, and that password opens every key.
TEST_F(Secrets, APasswordChangeKilledAtAnyPointLeavesOnePasswordThatOpensEveryKey) {
    for (const char* point : {"written", "synced", "renamed", "done"}) {
        SCOPED_TRACE(point);
        const std::string name = std::string("k-") + point;
        vorn_name_t key{};
        {
            auto keymgrd = start(name);
            KeymgrSession cli;
            ASSERT_EQ(cli->passwordSet(0, "old", ""), KMI_OK);
            ASSERT_EQ(cli->keyCreate("pool", 4, "kept", key), KMI_OK);
            ASSERT_TRUE(keymgrd->stop());
        }
        {
            setenv("VORN_KEYMGRD_CRASH_AT", point, 1);
            auto keymgrd = start(name);
            unsetenv("VORN_KEYMGRD_CRASH_AT");
            KeymgrSession cli;
            EXPECT_EQ(cli->passwordSet(0, "new", "old"), KMI_ERR_UNREACHABLE);
            keymgrd->kill_hard();
        }
        auto keymgrd = start(name);
        bool oldOpens = login("old") == KMI_OK;
        bool newOpens = login("new") == KMI_OK;
        EXPECT_NE(oldOpens, newOpens) << "old " << oldOpens << ", new " << newOpens;
        KeymgrSession cli;
        std::string pem;
        EXPECT_EQ(cli->entryExport(key, pem), KMI_OK);
        std::vector<kmi_certificate> entries;
        ASSERT_EQ(cli->certList(entries), KMI_OK);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(attribute(entries[0], "DAMAGED"), "");
        EXPECT_EQ(access((root() + "/" + name + "/keymgr.state.tmp").c_str(), F_OK), -1);
    }
}

// The state file's line of the entry with that name.
std::size_t entry_line(const std::string& text, const vorn_name_t& name) {
    const std::string node =
        hex(std::string(reinterpret_cast<const char*>(name.node.bytes), name.node.length), false);
    return text.find("entry\t8\t" + node + "\t");
}

// Where the last field (the sealed secret) of the line starting at line begins.
std::size_t seal_field(const std::string& text, std::size_t line) {
    return text.rfind('\t', text.find('\n', line)) + 1;
}

// One change costs that entry only: it is listed as damaged, cannot be exported, and every
// other entry loads and exports.
TEST_F(Secrets, AStoredEntryChangedOnDiskIsReportedAndTheOthersStillLoad) {
    struct Change {
        const char* what;
        // Changes the damaged entry's line in text; intact is the other entry's line.
        void (*apply)(std::string& text, std::size_t damaged, std::size_t intact);
    };
    const std::vector<Change> changes = {
        {"a hex digit of the sealed secret changed",
         [](std::string& text, std::size_t damaged, std::size_t) {
             char& digit = text[seal_field(text, damaged) + 40];
             digit = digit == '0' ? '1' : '0';
         }},
        {"a byte that is no hex digit",
         [](std::string& text, std::size_t damaged, std::size_t) {
             text[seal_field(text, damaged) + 40] = 'g';
         }},
        {"a hex digit of the public value changed",
         [](std::string& text, std::size_t damaged, std::size_t) {
             char& digit = text[seal_field(text, damaged) - 10];
             digit = digit == '0' ? '1' : '0';
         }},
        {"the other entry's sealed secret moved here",
         [](std::string& text, std::size_t damaged, std::size_t intact) {
             std::size_t from = seal_field(text, intact);
             std::string seal = text.substr(from, text.find('\n', from) - from);
             std::size_t to = seal_field(text, damaged);
             text.replace(to, text.find('\n', to) - to, seal);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string name = std::string("d") + std::to_string(&change - changes.data());
        vorn_name_t damaged{};
        vorn_name_t intact{};
        {
            auto keymgrd = start(name);
            KeymgrSession cli;
            ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
            ASSERT_EQ(cli->keyCreate("one", 3, "damaged", damaged), KMI_OK);
            ASSERT_EQ(cli->keyCreate("two", 3, "intact", intact), KMI_OK);
            ASSERT_TRUE(keymgrd->stop());
        }
        const std::string file = root() + "/" + name + "/keymgr.state";
        std::string text = read_file(file);
        ASSERT_NE(entry_line(text, damaged), std::string::npos) << text;
        ASSERT_NE(entry_line(text, intact), std::string::npos) << text;
        change.apply(text, entry_line(text, damaged), entry_line(text, intact));
        vorn::test::write_file(file, text);
        const std::size_t line = entry_line(text, damaged);
        const std::string damagedLine = text.substr(line, text.find('\n', line) - line);

        auto keymgrd = start(name);
        ASSERT_TRUE(keymgrd->running());
        ASSERT_EQ(login("pw"), KMI_OK);
        KeymgrSession cli;
        std::vector<kmi_certificate> entries;
        ASSERT_EQ(cli->certList(entries), KMI_OK);
        ASSERT_EQ(entries.size(), 2u);
        for (const kmi_certificate& entry : entries) {
            bool isDamaged = attribute(entry, "DESCRIPTION") == "damaged";
            EXPECT_EQ(attribute(entry, "DAMAGED").empty(), !isDamaged);
        }
        std::string pem;
        EXPECT_EQ(cli->entryExport(damaged, pem), KMI_ERR_DAMAGED);
        EXPECT_EQ(cli->entryExport(intact, pem), KMI_OK);
        vorn_name_t third{};
        ASSERT_EQ(cli->keyCreate("three", 5, "third", third), KMI_OK);
        ASSERT_TRUE(keymgrd->stop());
        EXPECT_NE(read_file(root() + "/" + name + ".log").find("failed its integrity check"),
                  std::string::npos);
        // Later saves keep the damaged entry as it is, for a person to look at.
        EXPECT_NE(read_file(file).find(damagedLine + "\n"), std::string::npos);
    }
}

// Files written before keys were kept: attributes only, no data key yet.
TEST_F(Secrets, AStateFileOfTheFirstVersionLoadsAndGetsItsDataKeyAtLogin) {
    {
        auto keymgrd = start("v1");
        KeymgrSession cli;
        ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
        ASSERT_TRUE(keymgrd->stop());
    }
    const std::string file = root() + "/v1/keymgr.state";
    std::string text = read_file(file);
    std::string hashLine = text.substr(text.find("password\t"));
    hashLine = hashLine.substr(0, hashLine.find('\n') + 1);
    vorn::test::write_file(file, "vorn-keymgr 1\n" + hashLine +
                                     "attr\t1\tc0a80101\tDESCRIPTION\tOffice gateway\n");
    auto keymgrd = start("v1");
    ASSERT_EQ(login("pw"), KMI_OK);
    KeymgrSession cli;
    std::vector<kmi_certificate> entries;
    ASSERT_EQ(cli->certList(entries), KMI_OK);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, KMI_KIND_ATTRIBUTES);
    EXPECT_EQ(attribute(entries[0], "DESCRIPTION"), "Office gateway");
    vorn_name_t key{};
    ASSERT_EQ(cli->keyCreate("pool", 4, "new", key), KMI_OK);
    ASSERT_TRUE(keymgrd->stop());
    EXPECT_EQ(read_file(file).rfind("vorn-keymgr 2\n", 0), 0u);
    ASSERT_TRUE(keymgrd->start());
    ASSERT_EQ(login("pw"), KMI_OK);
    std::string pem;
    EXPECT_EQ(cli->entryExport(key, pem), KMI_OK);
}

TEST_F(Secrets, AnIdleKeyManagerLocksAndWipesItsKeyMaterial) {
    auto keymgrd = start("idle", {"--idle-lock", "1"});
    KeymgrSession cli;
    ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
    kmi_state state{};
    kmk_state keys{};
    ASSERT_EQ(cli->probe(state, keys), KMI_OK);
    EXPECT_EQ(keys, KMK_STATE_UNLOCKED);
    // Probes and the packet service's listing are not use: it locks by itself within a
    // second or two.
    const long long deadline = vorn::test::now_ms() + 10000;
    while (keys == KMK_STATE_UNLOCKED && vorn::test::now_ms() < deadline) {
        usleep(100000);
        std::vector<kmi_engine_entry> engine;
        const kmi_err listed = cli->engineEntries(engine);
        EXPECT_TRUE(listed == KMI_OK || listed == KMI_ERR_LOCKED) << listed;
        ASSERT_EQ(cli->probe(state, keys), KMI_OK);
    }
    EXPECT_EQ(keys, KMK_STATE_LOCKED);
    ASSERT_TRUE(keymgrd->stop());
    EXPECT_NE(read_file(root() + "/idle.log").find("locked after 1 s"), std::string::npos);
}

} // namespace
