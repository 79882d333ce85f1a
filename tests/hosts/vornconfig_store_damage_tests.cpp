// Damage to the key manager's database, as a person meets it: confirmed changes missing
// after a damaged or lost write-ahead log are said in keymgrd's log, to every listing and
// in vornconfig list's exit status; a damaged page leaves the other entries listed and
// names the entries on it; a clean restart after a kill says nothing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "keymgr_database.h"
#include "keymgrd_fixture.h"
#include "tolvak32.h"

namespace {

using vorn::test::Keymgrd;
using vorn::test::KeymgrSession;
using vorn::test::ProgramRun;
using vorn::test::run_program;

constexpr const char* kPassword = "secret";

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t count_of(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

// Entry i: an entry of attributes alone named 1:10.0.X.Y.
vorn_name_t entry_name(int i) {
    vorn_name_t name{};
    name.nsid = 1;
    name.node.length = 4;
    const unsigned char bytes[4] = {10, 0, static_cast<unsigned char>(i / 256),
                                    static_cast<unsigned char>(i % 256)};
    std::memcpy(name.node.bytes, bytes, 4);
    return name;
}

kmi_err store_entry(int i) {
    KeymgrSession session;
    vorn_name_t name = entry_name(i);
    Xstring key("DESCRIPTION");
    Xstring value(("entry " + std::to_string(i)).c_str());
    vorn_attrib attribute(VORN_ATTR_TEXT, key, value);
    vorn_attrib* pointer = &attribute;
    return session->certEdit(name, &pointer);
}

// Makes the header of the database file's page holding marked nonsense: SQLite can no
// longer read it as a page of a tree.
void damage_page_holding(const std::string& db, const std::string& marked) {
    const std::size_t at = file_text(db).find(marked);
    ASSERT_NE(at, std::string::npos);
    const std::size_t pageSize = 4096;
    const std::size_t page = at / pageSize * pageSize;
    const int fd = ::open(db.c_str(), O_RDWR);
    const unsigned char junk[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(::pwrite(fd, junk, sizeof junk, static_cast<off_t>(page)), 8);
    ::close(fd);
}

// Which table's page is damaged: the entries' rows or their attributes'.
enum class DamagedTable { entries, attributes };

class StoreDamage : public vorn::test::ScratchRootTest {
protected:
    std::string state() const { return root() + "/keymgr"; }
    std::string log() const { return root() + "/keymgrd.log"; }

    // A keymgrd of its own, its log in log() (replaced at each start).
    std::unique_ptr<Keymgrd> start() {
        auto keymgrd =
            std::make_unique<Keymgrd>(socket_path(), state(), std::vector<std::string>{}, log());
        EXPECT_TRUE(keymgrd->start()) << file_text(log());
        return keymgrd;
    }

    static void log_in() {
        KeymgrSession session;
        ASSERT_EQ(session->login(0, kPassword), KMI_OK);
    }

    // A password set and kept in the database itself (a clean stop checkpoints the log).
    void set_password() {
        std::unique_ptr<Keymgrd> keymgrd = start();
        KeymgrSession session;
        ASSERT_EQ(session->passwordSet(0, kPassword, ""), KMI_OK);
        ASSERT_TRUE(keymgrd->stop());
    }

    // What the first page of a listing says of damage to the store as a whole.
    static std::string store_damage() {
        KeymgrSession session;
        std::vector<kmi_certificate> page;
        vorn_name_t next{};
        bool more = false;
        std::string damage = "(not answered)";
        EXPECT_EQ(session->certPage(nullptr, page, next, more, -1, &damage), KMI_OK);
        return damage;
    }

    static ProgramRun list() { return run_program({VORNCONFIG, "list"}); }

    void list_past_a_damaged_page(DamagedTable table);
};

// Each damage to the log loses the changes confirmed after the password; the next start
// finds fewer changes than were confirmed and says so, and serves what is there.
TEST_F(StoreDamage, ConfirmedChangesMissingFromTheLogAreReportedNeverSilent) {
    const struct Case {
        const char* what;
        // Changes the log after the kill; the first frame's page starts at 32 + 24.
        void (*damage)(const std::string& wal);
    } cases[] = {
        {"a byte of the first frame changed",
         [](const std::string& wal) {
             const int fd = ::open(wal.c_str(), O_RDWR);
             unsigned char byte = 0;
             ASSERT_EQ(::pread(fd, &byte, 1, 32 + 24 + 200), 1);
             byte ^= 0x40;
             ASSERT_EQ(::pwrite(fd, &byte, 1, 32 + 24 + 200), 1);
             ::close(fd);
         }},
        {"a byte of the log's header changed",
         [](const std::string& wal) {
             const int fd = ::open(wal.c_str(), O_RDWR);
             const unsigned char byte = 0x5a;
             ASSERT_EQ(::pwrite(fd, &byte, 1, 20), 1);
             ::close(fd);
         }},
        {"the log removed", [](const std::string& wal) { ASSERT_EQ(::unlink(wal.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system(("rm -rf '" + state() + "'").c_str()), 0);
        set_password();
        std::unique_ptr<Keymgrd> keymgrd = start();
        log_in();
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(store_entry(i), KMI_OK);
        }
        keymgrd->kill_hard();
        const std::string wal = state() + "/keymgr.db-wal";
        ASSERT_GT(file_text(wal).size(), 32u) << "the log holds the confirmed changes";
        c.damage(wal);

        keymgrd = start();
        const std::string logged = file_text(log());
        EXPECT_NE(logged.find("confirmed changes are missing"), std::string::npos) << logged;
        log_in();
        const std::string damage = store_damage();
        EXPECT_NE(damage.find("confirmed changes are missing"), std::string::npos) << damage;
        const ProgramRun listed =
            run_program({"/bin/sh", "-c", std::string(VORNCONFIG) + " list 2>&1"});
        EXPECT_EQ(listed.status, 2) << listed.output;
        EXPECT_NE(listed.output.find("vornconfig: the key manager reports damage to its store"),
                  std::string::npos)
            << listed.output;

        // Still said after the next start, and changes go on being kept meanwhile.
        ASSERT_EQ(store_entry(100), KMI_OK);
        ASSERT_TRUE(keymgrd->stop());
        keymgrd = start();
        log_in();
        EXPECT_NE(store_damage().find("confirmed changes are missing"), std::string::npos);
        EXPECT_NE(list().output.find("name=1:10.0.0.100 "), std::string::npos);
        ASSERT_TRUE(keymgrd->stop());
    }
}

// A kill with the log intact loses nothing, and nothing is said.
TEST_F(StoreDamage, ARestartAfterAKillWithTheLogIntactReportsNothing) {
    set_password();
    std::unique_ptr<Keymgrd> keymgrd = start();
    log_in();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(store_entry(i), KMI_OK);
    }
    keymgrd->kill_hard();
    keymgrd = start();
    log_in();
    EXPECT_EQ(store_damage(), "");
    const ProgramRun listed = list();
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(count_of(listed.output, "attributes name=1:10.0.0."), 20u) << listed.output;
    const std::string logged = file_text(log());
    EXPECT_EQ(logged.find("missing"), std::string::npos) << logged;
}

// A page of the table of entries damaged on disk: the listing goes on past it, the entries
// on it are named as DAMAGED, and a read never says a change failed.
// Rows written straight into the stopped store, each entry's data and attribute marking its
// row, then the page holding entry kMarked's row in table damaged. Every entry is still listed by
// name, those on the damaged page as DAMAGED.
void StoreDamage::list_past_a_damaged_page(DamagedTable table) {
    constexpr int kEntries = 600;
    constexpr int kMarked = 300;
    set_password();
    std::string entries = "INSERT INTO entries(nsid, node, kind, data, seal) VALUES ";
    std::string attributes = "INSERT INTO attributes(nsid, node, position, name, value) VALUES ";
    for (int i = 0; i < kEntries; ++i) {
        char node[16];
        std::snprintf(node, sizeof node, "0a00%04x", i);
        char mark[16];
        std::snprintf(mark, sizeof mark, "ENTRYROW%04d", i);
        const std::string separator = i == 0 ? "" : ", ";
        entries += separator + "(1, x'" + node + "', 3, cast('" + mark + "' AS BLOB), x'')";
        attributes +=
            separator + "(1, x'" + node + "', 0, 'DESCRIPTION', 'entry " + std::to_string(i) + "')";
    }
    const std::string db = state() + "/keymgr.db";
    ASSERT_EQ(vorn::test::query_database(db, entries), "");
    ASSERT_EQ(vorn::test::query_database(db, attributes), "");
    ASSERT_FALSE(std::ifstream(db + "-wal").good()) << "the log was checkpointed";

    // An attribute's row holds its name and value side by side.
    ASSERT_NO_FATAL_FAILURE(damage_page_holding(
        db, (table == DamagedTable::entries ? "ENTRYROW0" : "DESCRIPTIONentry ") +
                std::to_string(kMarked)));
    ASSERT_NE(vorn::test::integrity_of(state()), "ok");

    std::unique_ptr<Keymgrd> keymgrd = start();
    log_in();
    const ProgramRun listed =
        run_program({"/bin/sh", "-c", std::string(VORNCONFIG) + " list 2>&1"});
    EXPECT_EQ(listed.status, 2) << listed.output;
    EXPECT_EQ(listed.output.find("could not keep the change"), std::string::npos) << listed.output;
    EXPECT_EQ(count_of(listed.output, "attributes name=1:10.0."), std::size_t{kEntries})
        << listed.output;
    const std::size_t damaged = count_of(listed.output, "name=\"DAMAGED\"");
    EXPECT_GT(damaged, 0u);
    EXPECT_LT(damaged, std::size_t{kEntries / 2}) << "the damage stays on its page";
    const std::string markedName = "name=1:10.0.1.44 ";
    const std::size_t markedAt = listed.output.find(markedName);
    ASSERT_NE(markedAt, std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("name=\"DAMAGED\"", markedAt), std::string::npos);
    EXPECT_NE(listed.output.find("entries are listed as DAMAGED"), std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("a damaged part of the store was met"), std::string::npos)
        << listed.output;
    EXPECT_NE(file_text(log()).find("damaged"), std::string::npos);

    // Listed in one name order across every kind, as the window lists: the same.
    std::vector<kmi_certificate> all;
    KeymgrSession session;
    ASSERT_EQ(session->certList(all), KMI_OK);
    EXPECT_EQ(all.size(), std::size_t{kEntries});
}

TEST_F(StoreDamage, ADamagedPageLeavesTheOtherEntriesListedAndNamesItsOwn) {
    list_past_a_damaged_page(DamagedTable::entries);
}

TEST_F(StoreDamage, ADamagedPageOfAttributesLeavesTheOtherEntriesAsTheyAre) {
    list_past_a_damaged_page(DamagedTable::attributes);
}

} // namespace
