// Secrets at rest in the real keymgrd: a private key never shows in the state file or the
// log in any form; a password change killed at any point leaves one password that opens
// every key; a stored entry changed on disk is reported alone; two key managers agree on
// a shared secret and on each other's names; an idle key manager locks; a request arrives in
// memory for secrets.
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "keymgr_database.h"
#include "small_disk.h"

#include "keymgr_wire.h"
#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "secure/locked_memory.h"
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
    wire::Frame body;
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

TEST_F(Secrets, AnAddedPrivateKeyShowsInNoFormInTheDatabaseItsLogFilesOrTheServiceLog) {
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

    const std::string pemBody(addition.data.substr(28, 40)); // the key's own base64
    const auto look = [&](const char* when) {
        for (const char* name :
             {"/a/keymgr.db", "/a/keymgr.db-wal", "/a/keymgr.db-shm", "/a.log"}) {
            const std::string text = read_file(root() + name);
            for (const std::string& form :
                 {secret, hex(secret, false), hex(secret, true), base64(secret),
                  base64(secret).substr(0, 40), pemBody}) {
                EXPECT_EQ(text.find(form), std::string::npos)
                    << name << " holds the secret " << when;
            }
        }
    };
    look("while served");
    // Removed, its sealed bytes leave no trace in free pages either.
    ASSERT_EQ(cli->entryRemove(added.name), KMI_OK);
    ASSERT_TRUE(keymgrd->stop());
    look("after the stop");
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
    for (const char* point : {"applied", "committed"}) {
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
        EXPECT_EQ(vorn::test::integrity_of(root() + "/" + name), "ok");
    }
}

// The node of a name as an SQL blob literal.
std::string node_literal(const vorn_name_t& name) {
    return "x'" +
           hex(std::string(reinterpret_cast<const char*>(name.node.bytes), name.node.length),
               false) +
           "'";
}

// The stored row of an entry, as text.
std::string entry_row(const std::string& file, const vorn_name_t& name) {
    return vorn::test::query_database(
        file, "SELECT kind || ' ' || typeof(seal) || ' ' || hex(data) || ' ' || hex(seal) FROM "
              "entries WHERE node = " +
                  node_literal(name));
}

// One change costs that entry only: it is listed as damaged, cannot be exported, and every
// other entry loads and exports.
TEST_F(Secrets, AStoredEntryChangedOnDiskIsReportedAndTheOthersStillLoad) {
    // Each is SQL run on the database; DAMAGED and INTACT stand for the entries' nodes.
    const struct {
        const char* what;
        const char* sql;
    } changes[] = {
        {"a byte of the sealed secret changed",
         "UPDATE entries SET seal = substr(seal, 1, 20) || CASE WHEN substr(seal, 21, 1) = x'00' "
         "THEN x'01' ELSE x'00' END || substr(seal, 22) WHERE node = DAMAGED"},
        {"the seal stored as text", "UPDATE entries SET seal = 'junk' WHERE node = DAMAGED"},
        {"a byte of the public value changed",
         "UPDATE entries SET data = CASE WHEN substr(data, 1, 1) = x'00' THEN x'01' ELSE x'00' "
         "END || substr(data, 2) WHERE node = DAMAGED"},
        {"the other entry's sealed secret moved here",
         "UPDATE entries SET seal = (SELECT seal FROM entries WHERE node = INTACT) WHERE node = "
         "DAMAGED"},
        {"a kind no entry has", "UPDATE entries SET kind = 7 WHERE node = DAMAGED"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string name = std::string("d") + std::to_string(&change - changes);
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
        const std::string file = root() + "/" + name + "/keymgr.db";
        std::string sql = change.sql;
        for (auto [word, node] : {std::pair{"DAMAGED", node_literal(damaged)},
                                  std::pair{"INTACT", node_literal(intact)}}) {
            for (std::size_t at; (at = sql.find(word)) != std::string::npos;) {
                sql.replace(at, std::strlen(word), node);
            }
        }
        ASSERT_EQ(vorn::test::query_database(file, sql), "");
        const std::string damagedRow = entry_row(file, damaged);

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
        // Later changes keep the damaged entry as it is, for a person to look at.
        EXPECT_EQ(entry_row(file, damaged), damagedRow);
    }
}

// The password's row changed on disk: no password could be checked, so the start is
// refused with what is damaged and what can be done; the entries still show.
TEST_F(Secrets, ADamagedPasswordRowIsRefusedSayingWhatCanBeDone) {
    {
        auto keymgrd = start("p");
        KeymgrSession cli;
        ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
        vorn_name_t key{};
        ASSERT_EQ(cli->keyCreate("pool", 4, "kept", key), KMI_OK);
        ASSERT_TRUE(keymgrd->stop());
    }
    const std::string file = root() + "/p/keymgr.db";
    ASSERT_EQ(vorn::test::query_database(
                  file, "UPDATE meta SET value = CAST(replace(CAST(value AS TEXT), '$m=', '$M=') "
                        "AS BLOB) WHERE name = 'password'"),
              "");
    const std::string before = read_file(file);
    Keymgrd keymgrd(root() + "/p.sock", root() + "/p", {}, root() + "/p.log");
    EXPECT_FALSE(keymgrd.start());
    EXPECT_EQ(keymgrd.last_status(), 1);
    const std::string log = read_file(root() + "/p.log");
    EXPECT_NE(log.find(file + ": the stored password hash is damaged"), std::string::npos) << log;
    EXPECT_NE(log.find("keymgrd --show"), std::string::npos) << log;
    EXPECT_EQ(read_file(file), before);
    vorn::test::ProgramRun shown = keymgrd.show();
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.output.find("value=\"kept\""), std::string::npos) << shown.output;
}

// The earlier state file, as the database's rows would have been written in it.
std::string legacy_text(const std::string& file, const char* header) {
    const std::string meta = "SELECT CAST(value AS TEXT) FROM meta WHERE name = 'password'";
    std::string text =
        std::string(header) + "\npassword\t" + vorn::test::query_database(file, meta) + "\n";
    std::string wrap = vorn::test::query_database(
        file, "SELECT lower(hex(s.value)) || char(9) || lower(hex(w.value)) FROM meta s, meta w "
              "WHERE s.name = 'wrap salt' AND w.name = 'wrap sealed'");
    if (!wrap.empty()) {
        text += "wrap\t" + wrap + "\n";
    }
    std::string entries = vorn::test::query_database(
        file, "SELECT 'entry' || char(9) || nsid || char(9) || lower(hex(node)) || char(9) || "
              "kind || char(9) || lower(hex(data)) || char(9) || lower(hex(seal)) FROM entries "
              "WHERE kind != 3");
    std::string attributes = vorn::test::query_database(
        file, "SELECT 'attr' || char(9) || nsid || char(9) || lower(hex(node)) || char(9) || "
              "name || char(9) || value FROM attributes ORDER BY nsid, node, position");
    for (const std::string& lines : {entries, attributes}) {
        text += lines.empty() ? "" : lines + "\n";
    }
    return text;
}

void remove_database(const std::string& directory) {
    for (const char* name : {"/keymgr.db", "/keymgr.db-wal", "/keymgr.db-shm"}) {
        ::unlink((directory + name).c_str());
    }
}

// An earlier state file moves into the database at start, in one piece: killed at any
// point of it, the next start finishes it, and the file is kept beside, renamed.
TEST_F(Secrets, AnEarlierStateFileMovesInWholeEvenWhenTheMoveIsKilled) {
    for (const char* point : {"", "migration-built", "migration-renamed"}) {
        SCOPED_TRACE(point);
        const std::string name = std::string("m") + point;
        const std::string directory = root() + "/" + name;
        vorn_name_t key{};
        {
            auto keymgrd = start(name);
            KeymgrSession cli;
            ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
            ASSERT_EQ(cli->keyCreate("pool", 4, "moved", key), KMI_OK);
            ASSERT_TRUE(keymgrd->stop());
        }
        const std::string text = legacy_text(directory + "/keymgr.db", "vorn-keymgr 2");
        remove_database(directory);
        vorn::test::write_file(directory + "/keymgr.state", text);
        if (*point != '\0') {
            setenv("VORN_KEYMGRD_CRASH_AT", point, 1);
            Keymgrd killed(root() + "/" + name + ".sock", directory, {},
                           root() + "/" + name + ".log");
            EXPECT_FALSE(killed.start());
            unsetenv("VORN_KEYMGRD_CRASH_AT");
        }
        auto keymgrd = start(name);
        ASSERT_EQ(login("pw"), KMI_OK);
        KeymgrSession cli;
        std::vector<kmi_certificate> entries;
        ASSERT_EQ(cli->certList(entries), KMI_OK);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(attribute(entries[0], "DESCRIPTION"), "moved");
        EXPECT_EQ(attribute(entries[0], "DAMAGED"), "");
        std::string pem;
        EXPECT_EQ(cli->entryExport(key, pem), KMI_OK);
        EXPECT_EQ(read_file(directory + "/keymgr.state.migrated"), text);
        EXPECT_EQ(access((directory + "/keymgr.state").c_str(), F_OK), -1);
        EXPECT_EQ(access((directory + "/keymgr.db.new").c_str(), F_OK), -1);
        EXPECT_EQ(vorn::test::integrity_of(directory), "ok");
    }
}

// Files written before keys were kept: attributes only, no data key yet.
TEST_F(Secrets, AStateFileOfTheFirstVersionMovesInAndGetsItsDataKeyAtLogin) {
    {
        auto keymgrd = start("v1");
        KeymgrSession cli;
        ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
        ASSERT_TRUE(keymgrd->stop());
    }
    const std::string directory = root() + "/v1";
    const std::string hash = vorn::test::query_database(
        directory + "/keymgr.db", "SELECT CAST(value AS TEXT) FROM meta WHERE name = 'password'");
    remove_database(directory);
    vorn::test::write_file(directory + "/keymgr.state",
                           "vorn-keymgr 1\npassword\t" + hash +
                               "\nattr\t1\tc0a80101\tDESCRIPTION\tOffice gateway\n");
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
    ASSERT_TRUE(keymgrd->start());
    ASSERT_EQ(login("pw"), KMI_OK);
    std::string pem;
    EXPECT_EQ(cli->entryExport(key, pem), KMI_OK);
}

// Keys with long descriptions, until one is refused (or 500 are stored); the answer.
kmi_err create_until_refused(std::vector<vorn_name_t>& confirmed) {
    KeymgrSession cli;
    for (int i = 0; i < 500; ++i) {
        vorn_name_t key{};
        if (kmi_err result = cli->keyCreate("pool", 4, std::string(1000, 'd').c_str(), key);
            result != KMI_OK) {
            return result;
        }
        confirmed.push_back(key);
    }
    return KMI_OK;
}

// A full disk is said as such, naming the state directory; nothing of the refused change
// is kept, what was confirmed stays, and with room again changes go on.
TEST_F(Secrets, AFullDiskIsReportedAsOneAndKeepsNothingHalfStored) {
    const std::string disk = root() + "/small";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    VORN_ON_SMALL_DISK(disk, 4 << 20, [&] {
        Keymgrd keymgrd(root() + "/f.sock", disk + "/state", {}, root() + "/f.log");
        ASSERT_TRUE(keymgrd.start());
        use_key_manager(keymgrd);
        KeymgrSession cli;
        ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
        vorn::test::fill(disk);
        // Pages the write-ahead log has already may take a few changes more.
        std::vector<vorn_name_t> confirmed;
        EXPECT_EQ(create_until_refused(confirmed), KMI_ERR_DISK_FULL);
        const std::string log = read_file(root() + "/f.log");
        EXPECT_NE(log.find(disk + "/state: the disk is full"), std::string::npos) << log;
        vorn::test::make_room(disk);
        vorn_name_t after{};
        ASSERT_EQ(cli->keyCreate("pool", 4, "with room", after), KMI_OK);
        std::vector<kmi_certificate> entries;
        ASSERT_EQ(cli->certList(entries), KMI_OK);
        EXPECT_EQ(entries.size(), confirmed.size() + 1);
        ASSERT_TRUE(keymgrd.stop());
        EXPECT_EQ(vorn::test::integrity_of(disk + "/state"), "ok");
    });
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

namespace {

// A request as it arrives at the service: held in memory for secrets, as long as its
// length says, and that memory given back (wiped) with it.
TEST(RequestBody, ArrivesInMemoryForSecretsSizedByItsLength) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    wire::Writer request;
    request.u8(static_cast<std::uint8_t>(wire::Op::login));
    request.field(std::string(20000, 'p'));
    const wire::Frame& sent = request.frame();
    ASSERT_TRUE(wire::write_all(pair[0], sent.data(), sent.size(), wire::deadline_in(5)));
    const std::size_t before = vorn::secure::locked_memory_state().largeBytes;
    {
        wire::Frame body;
        EXPECT_EQ(wire::receive_frame(pair[1], body, wire::deadline_in(5)), wire::Received::frame);
        EXPECT_EQ(body.size(), sent.size() - 4);
        EXPECT_LT(body.capacity(), wire::kMaxBody);
        EXPECT_GE(vorn::secure::locked_memory_state().largeBytes, before + body.size());
    }
    EXPECT_EQ(vorn::secure::locked_memory_state().largeBytes, before);
    close(pair[0]);
    close(pair[1]);
}

} // namespace
