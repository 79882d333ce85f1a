// tolvak32 against the real keymgrd: passwords, login, certificate edits, stored state.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "keymgrd_fixture.h"
#include "tolvak32.h"

namespace {

using namespace std::literals;
using vorn::test::KeymgrdTest;

class KeyManager : public KeymgrdTest {
protected:
    // Probes the daemon and returns its key state. A probe error, or a daemon state other than
    // KMI_STATE_WORKING, is recorded as a non-fatal failure, but the keys field is still returned
    // so the caller's own check runs as well.
    kmk_state key_state() {
        const vorn::test::KeymgrProbe probe = vorn::test::probe_keymgr();
        EXPECT_EQ(probe.error, KMI_OK);
        EXPECT_EQ(probe.state, KMI_STATE_WORKING);
        return probe.keys;
    }

    // Works on key store 0. An empty oldPassword is the set mode, used before any password exists,
    // and a non-empty one is the change mode. The tests below expect the daemon to refuse
    // whichever mode does not fit the current state.
    kmi_err set_password(const char* newPassword, const char* oldPassword) {
        vorn::test::KeymgrSession cli;
        return cli->passwordSet(0, newPassword, oldPassword);
    }

    // Opens its own session and tries the password on key store 0, returning the daemon's result
    // unchanged.
    kmi_err login(const char* password) {
        vorn::test::KeymgrSession cli;
        return cli->login(0, password);
    }

    // Setting the first password leaves the store unlocked, so tests that need the locked state
    // call this right after set_password.
    kmi_err lock() {
        vorn::test::KeymgrSession cli;
        return cli->lock();
    }

    // Builds a certificate name from nsid and the raw node bytes, then sends one text attribute
    // through certEdit. The node is copied by its size and not up to a terminator, so zero bytes
    // inside it, as in "\x0a\x00\x00\x01", stay part of the node.
    kmi_err edit(std::uint8_t nsid, std::string_view node, const char* name, const char* value) {
        vorn_name_t record{};
        record.nsid = nsid;
        record.node.length = static_cast<std::uint32_t>(node.size());
        std::memcpy(record.node.bytes, node.data(), node.size());
        Xstring* valueText = new Xstring(value);
        Xstring* nameText = new Xstring(name);
        auto* attribute = new vorn_attrib(VORN_ATTR_TEXT, *nameText, *valueText);
        delete nameText;
        delete valueText;
        vorn::test::KeymgrSession cli;
        kmi_err result = cli->certEdit(record, &attribute);
        delete attribute;
        return result;
    }

    // The database and its write-ahead log, as bytes.
    std::string state_file() {
        // Appends both files into one string, so a search sees the text whether it still sits in
        // the write-ahead log or has already reached the main database.
        std::stringstream text;
        for (const char* file : {"/keymgr.db", "/keymgr.db-wal"}) {
            std::ifstream in(keymgrd().state_dir() + file);
            text << in.rdbuf();
        }
        return text.str();
    }

    // Runs the daemon's show program and returns what it printed. A nonzero exit status is
    // recorded as a non-fatal failure.
    std::string show() {
        vorn::test::ProgramRun output = keymgrd().show();
        EXPECT_EQ(output.status, 0);
        return output.output;
    }
};

TEST_F(KeyManager, ProbeReportsWorkingWithoutPassword) {
    EXPECT_EQ(key_state(), KMK_STATE_NO_PASSWORD);
}

// Set mode succeeds only once. The second call must fail without storing "second", so afterwards
// only "first" logs in.
TEST_F(KeyManager, SetModeWorksOnlyWhileNoPasswordIsSet) {
    ASSERT_EQ(set_password("first", ""), KMI_OK);
    EXPECT_EQ(key_state(), KMK_STATE_UNLOCKED) << "the first password logs in, as an agent's does";
    EXPECT_NE(set_password("second", ""), KMI_OK);
    EXPECT_EQ(login("second"), KMI_ERR_REFUSED);
    EXPECT_EQ(login("first"), KMI_OK);
}

// Change mode before any password exists is refused. The old password is compared case-sensitively
// ("First" fails), and after a change the previous password no longer logs in.
TEST_F(KeyManager, ChangeModeNeedsTheRightOldPassword) {
    EXPECT_EQ(set_password("new", "anything"), KMI_ERR_REFUSED) << "no password to change yet";
    ASSERT_EQ(set_password("first", ""), KMI_OK);
    EXPECT_EQ(set_password("second", "wrong"), KMI_ERR_REFUSED);
    EXPECT_EQ(set_password("second", "First"), KMI_ERR_REFUSED);
    ASSERT_EQ(set_password("second", "first"), KMI_OK);
    EXPECT_EQ(login("first"), KMI_ERR_REFUSED);
    EXPECT_EQ(login("second"), KMI_OK);
}

TEST_F(KeyManager, EmptyNewPasswordIsRefused) {
    EXPECT_EQ(set_password("", ""), KMI_ERR_REFUSED);
    EXPECT_EQ(key_state(), KMK_STATE_NO_PASSWORD);
}

// After the lock, each near miss is refused: other case, empty, an extra trailing character, a
// prefix and a leading space. The state stays LOCKED throughout. Later, a refused login while
// unlocked leaves the store unlocked.
TEST_F(KeyManager, LoginChecksThePasswordAndUnlocks) {
    EXPECT_EQ(login(""), KMI_ERR_REFUSED) << "no password set";
    ASSERT_EQ(set_password("Secret-1", ""), KMI_OK);
    ASSERT_EQ(lock(), KMI_OK);
    for (const char* wrong : {"secret-1", "", "Secret-1x", "Secret-", " Secret-1"}) {
        EXPECT_EQ(login(wrong), KMI_ERR_REFUSED) << '"' << wrong << '"';
    }
    EXPECT_EQ(key_state(), KMK_STATE_LOCKED);
    EXPECT_EQ(login("Secret-1"), KMI_OK);
    EXPECT_EQ(key_state(), KMK_STATE_UNLOCKED);
    EXPECT_EQ(login("wrong"), KMI_ERR_REFUSED);
    EXPECT_EQ(key_state(), KMK_STATE_UNLOCKED) << "a failed attempt does not lock again";
}

// Searches the raw database and log bytes. The Argon2id hash marker must be there, and no fragment
// of the plain password may appear. show reports only that a password is set and prints nothing of
// the hash.
TEST_F(KeyManager, PasswordIsStoredOnlyAsArgon2idHash) {
    ASSERT_EQ(set_password("Tr0ub4dor&3", ""), KMI_OK);
    std::string stored = state_file();
    EXPECT_NE(stored.find("$argon2id$"), std::string::npos);
    EXPECT_EQ(stored.find("Tr0ub4dor"), std::string::npos);
    std::string shown = show();
    EXPECT_NE(shown.find("password=set"), std::string::npos);
    EXPECT_EQ(shown.find("argon2"), std::string::npos);
}

// certEdit must return KMI_ERR_LOCKED before any password exists, after a lock, and after a failed
// login. A show output of just "password=set\n" proves that none of the refused edits was stored.
TEST_F(KeyManager, CertEditIsRefusedWhileLocked) {
    EXPECT_EQ(edit(1, "\xc0\xa8\x00\x01"sv, "DESCRIPTION", "gateway"), KMI_ERR_LOCKED);
    ASSERT_EQ(set_password("pw", ""), KMI_OK);
    ASSERT_EQ(lock(), KMI_OK);
    EXPECT_EQ(edit(1, "\xc0\xa8\x01\x01"sv, "DESCRIPTION", "gateway"), KMI_ERR_LOCKED);
    EXPECT_EQ(login("bad"), KMI_ERR_REFUSED);
    EXPECT_EQ(edit(1, "\xc0\xa8\x01\x01"sv, "DESCRIPTION", "gateway"), KMI_ERR_LOCKED);
    EXPECT_EQ(show(), "password=set\n");
}

// Attributes are keyed by nsid, node and attribute name. A second DESCRIPTION on the same node
// replaces the first, while OWNER is added beside it.
TEST_F(KeyManager, CertEditStoresAndReplacesAttributes) {
    ASSERT_EQ(set_password("pw", ""), KMI_OK);
    ASSERT_EQ(login("pw"), KMI_OK);
    EXPECT_EQ(edit(1, "\xc0\xa8\x01\x01"sv, "DESCRIPTION", "old text"), KMI_OK);
    EXPECT_EQ(edit(2, "\x01\x02\x03"sv, "DESCRIPTION", "other name space"), KMI_OK);
    EXPECT_EQ(edit(1, "\xc0\xa8\x01\x01"sv, "OWNER", "ops"), KMI_OK);
    EXPECT_EQ(edit(1, "\xc0\xa8\x01\x01"sv, "DESCRIPTION", "say \"hi\"\tand\\or\nmore"), KMI_OK);
    // Nodes print as lowercase hex, and values are escaped. For example, say "hi", a tab, and\or,
    // a newline and more print as say \"hi\"\tand\\or\nmore.
    EXPECT_EQ(show(),
              "password=set\n"
              "certificate nsid=1 node=c0a80101\n"
              "  attribute name=\"DESCRIPTION\" value=\"say \\\"hi\\\"\\tand\\\\or\\nmore\"\n"
              "  attribute name=\"OWNER\" value=\"ops\"\n"
              "certificate nsid=2 node=010203\n"
              "  attribute name=\"DESCRIPTION\" value=\"other name space\"\n");
}

// After stop and start, the password and attributes are still there, but the daemon comes back
// LOCKED.
TEST_F(KeyManager, StateSurvivesARestartButTheLoginDoesNot) {
    ASSERT_EQ(set_password("pw", ""), KMI_OK);
    ASSERT_EQ(login("pw"), KMI_OK);
    // The newline and the 0x7f byte in the value are checked at the end, which expects them
    // printed as \n and \x7f.
    ASSERT_EQ(edit(1, "\x0a\x00\x00\x01"sv, "DESCRIPTION", "line1\nline2\x7f"), KMI_OK);
    std::string before = show();
    ASSERT_TRUE(keymgrd().stop());
    EXPECT_FALSE(std::filesystem::exists(keymgrd().socket_path())) << "socket removed on stop";
    ASSERT_TRUE(keymgrd().start());
    EXPECT_EQ(key_state(), KMK_STATE_LOCKED);
    // This edit is refused while locked, so show after the new login must match the output taken
    // before the stop.
    EXPECT_EQ(edit(1, "\x0a\x00\x00\x01"sv, "DESCRIPTION", "changed"), KMI_ERR_LOCKED);
    EXPECT_EQ(login("pw"), KMI_OK);
    EXPECT_EQ(show(), before);
    EXPECT_NE(before.find("value=\"line1\\nline2\\x7f\""), std::string::npos) << before;
}

// Each bad request must fail: a null attribute pointer, a pointer to a null attribute, an empty
// attribute name, nsid 12, and a node length of 25. The final show proves none of them stored
// anything.
TEST_F(KeyManager, CertEditRejectsBadInputFromTheCaller) {
    ASSERT_EQ(set_password("pw", ""), KMI_OK);
    ASSERT_EQ(login("pw"), KMI_OK);
    vorn::test::KeymgrSession cli;
    vorn_name_t record{};
    record.nsid = 1;
    EXPECT_NE(cli->certEdit(record, nullptr), KMI_OK);
    vorn_attrib* none = nullptr;
    EXPECT_NE(cli->certEdit(record, &none), KMI_OK);
    EXPECT_NE(edit(1, "x"sv, "", "empty name"), KMI_OK);
    EXPECT_NE(edit(12, "x"sv, "DESCRIPTION", "no such name space"), KMI_OK);
    // Only the length is set, so the node bytes stay zeroed. A 16-byte node is accepted in the
    // listing test, but this length of 25 must be refused.
    record.node.length = 25;
    Xstring name("DESCRIPTION");
    Xstring value("too long a node");
    auto* attribute = new vorn_attrib(VORN_ATTR_TEXT, name, value);
    EXPECT_NE(cli->certEdit(record, &attribute), KMI_OK);
    delete attribute;
    EXPECT_EQ(show(), "password=set\n");
}

// A 5000-byte password is refused by both set and login, and the store stays without a password.
TEST_F(KeyManager, OversizedPasswordsAreRejected) {
    std::string huge(5000, 'p');
    EXPECT_NE(set_password(huge.c_str(), ""), KMI_OK);
    EXPECT_NE(login(huge.c_str()), KMI_OK);
    EXPECT_EQ(key_state(), KMK_STATE_NO_PASSWORD);
}

// Each block uses a separate session. The listing is refused with no password set and again after
// a lock, and once logged in it is empty.
TEST_F(KeyManager, ListingIsRefusedWhileLockedAndGivesEveryStoredAttribute) {
    std::vector<kmi_certificate> listed;
    {
        vorn::test::KeymgrSession cli;
        EXPECT_EQ(cli->certList(listed), KMI_ERR_LOCKED) << "no password yet";
    }
    ASSERT_EQ(set_password("pw", ""), KMI_OK);
    ASSERT_EQ(lock(), KMI_OK);
    {
        vorn::test::KeymgrSession cli;
        EXPECT_EQ(cli->certList(listed), KMI_ERR_LOCKED);
    }
    ASSERT_EQ(login("pw"), KMI_OK);
    {
        vorn::test::KeymgrSession cli;
        ASSERT_EQ(cli->certList(listed), KMI_OK);
        EXPECT_TRUE(listed.empty());
    }
    // An empty value is accepted. The later edit of "A" replaces it, so the listing must show
    // "changed".
    ASSERT_EQ(edit(1, "\xc0\xa8\x01\x01"sv, "A", ""), KMI_OK);
    ASSERT_EQ(edit(1, "\xc0\xa8\x01\x01"sv, "DESCRIPTION", "Office gateway"), KMI_OK);
    ASSERT_EQ(edit(8, std::string(16, '\x07'), "B", "2"), KMI_OK);
    ASSERT_EQ(edit(1, "\xc0\xa8\x01\x01"sv, "A", "changed"), KMI_OK);
    vorn::test::KeymgrSession cli;
    ASSERT_EQ(cli->certList(listed), KMI_OK);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name.nsid, 1);
    EXPECT_EQ(listed[0].name.node.length, 4u);
    EXPECT_EQ(std::memcmp(listed[0].name.node.bytes, "\xc0\xa8\x01\x01", 4), 0);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Within this certificate, attributes come back ordered by name: A before DESCRIPTION.
    EXPECT_EQ(listed[0].attributes, (Pairs{{"A", "changed"}, {"DESCRIPTION", "Office gateway"}}));
    EXPECT_EQ(listed[1].name.nsid, 8);
    EXPECT_EQ(listed[1].name.node.length, 16u);
    EXPECT_EQ(listed[1].attributes, (Pairs{{"B", "2"}}));
}

// More than one reply frame holds: the listing comes in pages, in name order, and loses
// nothing.
TEST_F(KeyManager, ALongListingArrivesWhole) {
    ASSERT_EQ(set_password("pw", ""), KMI_OK);
    ASSERT_EQ(login("pw"), KMI_OK);
    const std::string big(2000, 'v');
    constexpr int kEntries = 60; // about 120 KiB of attributes
    // Entries are added in descending order, so the ascending order checked below comes from the
    // daemon and not from insertion order. Each node is the single byte i.
    for (int i = kEntries - 1; i >= 0; --i) {
        ASSERT_EQ(edit(1, std::string(1, static_cast<char>(i)), ("N" + std::to_string(i)).c_str(),
                       (big + std::to_string(i)).c_str()),
                  KMI_OK);
    }
    std::vector<kmi_certificate> listed;
    vorn::test::KeymgrSession cli;
    ASSERT_EQ(cli->certList(listed), KMI_OK);
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kEntries));
    // Position i in the listing must hold node i. This is checked through its attribute name, N
    // followed by i, and its value.
    for (int i = 0; i < kEntries; ++i) {
        ASSERT_EQ(listed[i].attributes.size(), 1u);
        EXPECT_EQ(listed[i].attributes[0].first, "N" + std::to_string(i));
        EXPECT_EQ(listed[i].attributes[0].second, big + std::to_string(i));
    }
}

// Pages are keyed by name: entries removed and added between pages make no entry that
// stayed go missing or show twice.
TEST_F(KeyManager, AListingWhileEntriesComeAndGoMissesAndRepeatsNone) {
    ASSERT_EQ(set_password("pw", ""), KMI_OK);
    ASSERT_EQ(login("pw"), KMI_OK);
    // Two bytes, high then low, so byte order follows numeric order. For example, i = 300 gives
    // 0x01, 0x2c.
    const auto node = [](int i) {
        return std::string{static_cast<char>(i >> 8), static_cast<char>(i & 0xff)};
    };
    constexpr int kEntries = 800;
    for (int i = 0; i < kEntries; i += 2) { // the odd ones come later
        ASSERT_EQ(edit(1, node(i), "DESCRIPTION", std::to_string(i).c_str()), KMI_OK);
    }
    std::map<int, int> seen;
    vorn_name_t next{};
    bool more = true;
    // The first page starts from nullptr. Each later page starts after the name the previous call
    // returned in next. That name is copied into after, so the start passed in is not the same
    // object the call writes next into.
    for (int pageNumber = 0; more; ++pageNumber) {
        std::vector<kmi_certificate> page;
        vorn_name_t after = next;
        vorn::test::KeymgrSession cli;
        ASSERT_EQ(cli->certPage(pageNumber == 0 ? nullptr : &after, page, next, more), KMI_OK);
        for (const kmi_certificate& entry : page) {
            // Turns the two node bytes back into i, counting how often each entry shows up.
            ++seen[entry.name.node.bytes[0] << 8 | entry.name.node.bytes[1]];
        }
        // After the first page, every entry it listed is removed, and all the odd entries are
        // added. Some of these sort before the point where the next page resumes, and some after
        // it.
        if (pageNumber == 0) {
            ASSERT_TRUE(more) << "the test needs more than one page";
            // Those already listed go, and entries come before and after the next page.
            vorn::test::KeymgrSession changer;
            for (const kmi_certificate& listed : page) {
                ASSERT_EQ(changer->entryRemove(listed.name), KMI_OK);
            }
            for (int i = 1; i < kEntries; i += 2) {
                ASSERT_EQ(edit(1, node(i), "DESCRIPTION", "new"), KMI_OK);
            }
        }
    }
    // Every even entry is counted exactly once, including those removed after the first page,
    // since they were counted on that page.
    for (int i = 0; i < kEntries; i += 2) {
        EXPECT_EQ(seen[i], 1) << "entry " << i;
    }
    // No entry appears twice. Odd entries added before the resume point are never listed, so they
    // are absent here instead of showing with a count of 0.
    for (const auto& [i, times] : seen) {
        EXPECT_EQ(times, 1) << "entry " << i;
    }
}

// The packet service's listing skips entries of attributes alone: pages of them lead on to
// the keys after them.
TEST_F(KeyManager, ThePacketServicesListingGoesOnPastPagesWithoutKeys) {
    // set_password leaves the store unlocked, so keyCreate and engineEntries run without a login.
    ASSERT_EQ(set_password("pw", ""), KMI_OK);
    constexpr int kAttributesAlone = 300; // more than two pages
    // Nodes are the two-byte forms of 0 to 299 under nsid 1, each holding only a DESCRIPTION
    // attribute.
    for (int i = 0; i < kAttributesAlone; ++i) {
        const std::string node{static_cast<char>(i >> 8), static_cast<char>(i & 0xff)};
        ASSERT_EQ(edit(1, node, "DESCRIPTION", "no key"), KMI_OK);
    }
    vorn::test::KeymgrSession cli;
    std::vector<vorn_name_t> keys(2);
    for (vorn_name_t& key : keys) {
        // The daemon fills in each key's name, and those names are matched against the engine
        // listing below.
        ASSERT_EQ(cli->keyCreate("pool", 4, "k", key), KMI_OK);
    }
    std::vector<kmi_engine_entry> engine;
    // Only the two keys may be listed. Each must match exactly one entry by nsid, node length and
    // node bytes, despite the 300 entries without keys.
    ASSERT_EQ(cli->engineEntries(engine), KMI_OK);
    ASSERT_EQ(engine.size(), keys.size());
    for (const vorn_name_t& key : keys) {
        EXPECT_EQ(std::count_if(engine.begin(), engine.end(),
                                [&](const kmi_engine_entry& entry) {
                                    return entry.name.nsid == key.nsid &&
                                           entry.name.node.length == key.node.length &&
                                           std::memcmp(entry.name.node.bytes, key.node.bytes,
                                                       key.node.length) == 0;
                                }),
                  1);
    }
}

// Key stores 1 and 7 are refused for both setting a password and logging in, and store 0 is left
// without a password.
TEST_F(KeyManager, UnknownKeyStoreIsRefused) {
    vorn::test::KeymgrSession cli;
    EXPECT_EQ(cli->passwordSet(1, "pw", ""), KMI_ERR_REFUSED);
    EXPECT_EQ(cli->login(7, "pw"), KMI_ERR_REFUSED);
    EXPECT_EQ(key_state(), KMK_STATE_NO_PASSWORD);
}

} // namespace
