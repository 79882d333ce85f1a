// The main window's texts: the list's rows and the status line, from what the key manager
// returns.
#include <algorithm>

#include <gtest/gtest.h>

#include "entry_rows.h"
#include "protection_text.h"
#include "status_line.h"
#include "window_actions.h"
#include "window_text.h"

namespace {

// Builds a listed entry: the node bytes are copied into the name's byte array, and its length is
// set from the vector. The attributes are moved in as given, repeats included.
kmi_certificate entry(kmi_kind kind, std::uint8_t nsid, std::vector<std::uint8_t> node,
                      std::vector<std::pair<std::string, std::string>> attributes) {
    kmi_certificate stored;
    stored.kind = kind;
    stored.name.nsid = nsid;
    stored.name.node.length = static_cast<std::uint32_t>(node.size());
    std::copy(node.begin(), node.end(), stored.name.node.bytes);
    stored.attributes = std::move(attributes);
    return stored;
}

TEST(WindowRows, KeysComeFirstThenByNameSpaceAndAddressEachKeepingItsPlaceInTheListing) {
    const std::vector<kmi_certificate> listing = {
        entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 10}, {{"DESCRIPTION", "peer b"}}),
        entry(KMI_KIND_KEY, 8, {0xAB, 0xCD}, {{"DESCRIPTION", "my key"}}),
        entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 1}, {{"DESCRIPTION", "peer a"}}),
    };
    const std::vector<vornconfig::EntryRow> rows = vornconfig::entry_rows(listing);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].kind, "Private key");
    EXPECT_EQ(rows[0].index, 1U);
    EXPECT_EQ(rows[1].description, "peer a");
    EXPECT_EQ(rows[1].node, "10.0.0.1");
    EXPECT_EQ(rows[1].index, 2U);
    EXPECT_EQ(rows[2].description, "peer b");
    EXPECT_EQ(rows[2].index, 0U);
}

// Each case runs one entry through entry_rows and compares every column. This covers the validity
// range, the trust verdict with its flag, kinds other than certificate, an unknown name space and
// repeated attributes.
TEST(WindowRows, EachColumnComesFromTheEntry) {
    struct Case {
        kmi_certificate stored;
        vornconfig::EntryRow row;
    };
    // Validity joins NOT BEFORE and NOT AFTER with an en dash. The trusted flag is set for the
    // "trusted" verdict but not for "self-signed".
    const Case cases[] = {
        {entry(KMI_KIND_CERTIFICATE, 1, {1, 2, 3, 4},
               {{"DESCRIPTION", "d"}, {"NOT BEFORE", "2026-01-01"}, {"NOT AFTER", "2027-01-01"}}),
         {"Certificate", "IPv4 Address", "1.2.3.4", "d", "2026-01-01 \u2013 2027-01-01", "",
          false}},
        {entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 1},
               {{"DESCRIPTION", "t"}, {"TRUST", "trusted (CN = Root)"}}),
         {"Certificate", "IPv4 Address", "10.0.0.1", "t", "", "trusted (CN = Root)", true}},
        {entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 2}, {{"TRUST", "self-signed"}}),
         {"Certificate", "IPv4 Address", "10.0.0.2", "", "", "self-signed", false}},
        // Only a certificate has a verdict, whatever its attributes say.
        {entry(KMI_KIND_ATTRIBUTES, 1, {10, 0, 0, 3}, {{"TRUST", "trusted (CN = Root)"}}),
         {"Attributes", "IPv4 Address", "10.0.0.3", "", "", "", false}},
        {entry(KMI_KIND_PUBLIC, 200, {0xFF}, {}),
         {"Public value", "name space 200", "", "", "", "", false}},
        {entry(KMI_KIND_ATTRIBUTES, 8, {}, {{"DESCRIPTION", "old"}, {"DESCRIPTION", "new"}}),
         {"Attributes", "MD5/UDH", "0000-0000-0000-0000-0000-0000-0000-0000", "new", "", "",
          false}},
    };
    for (const Case& c : cases) {
        const vornconfig::EntryRow row = vornconfig::entry_rows({c.stored}).at(0);
        EXPECT_EQ(row.kind, c.row.kind);
        EXPECT_EQ(row.nameSpace, c.row.nameSpace);
        EXPECT_EQ(row.node, c.row.node);
        EXPECT_EQ(row.description, c.row.description);
        EXPECT_EQ(row.validity, c.row.validity);
        EXPECT_EQ(row.trust, c.row.trust);
        EXPECT_EQ(row.trusted, c.row.trusted);
    }
}

// When the first field says nothing answers, the text names the socket and says "not running"
// whatever the state holds. Otherwise each of the three states has its own word.
TEST(WindowStatus, SaysEachStateAndNamesTheSocketWhenNothingAnswers) {
    const std::string socket = "/run/user/1000/vorn/keymgr.sock";
    EXPECT_NE(vornconfig::status_text({false, KMK_STATE_UNLOCKED}, socket).find(socket),
              std::string::npos);
    EXPECT_NE(vornconfig::status_text({false, KMK_STATE_UNLOCKED}, socket).find("not running"),
              std::string::npos);
    EXPECT_NE(vornconfig::status_text({true, KMK_STATE_NO_PASSWORD}, socket).find("No password"),
              std::string::npos);
    EXPECT_NE(vornconfig::status_text({true, KMK_STATE_LOCKED}, socket).find("locked"),
              std::string::npos);
    EXPECT_NE(vornconfig::status_text({true, KMK_STATE_UNLOCKED}, socket).find("unlocked"),
              std::string::npos);
}

// What a listing said of damage: the key manager's words on its store, and how many entries
// came marked DAMAGED; nothing at all when neither.
TEST(WindowStatus, SaysTheStoresDamageAndCountsTheDamagedEntries) {
    // The cases show how the two sentences combine: the store's words come first as "Damage
    // reported: ….". The count follows with singular or plural wording, and with neither, the
    // result is an empty string.
    const std::string missing = "the last 3 confirmed changes are missing";
    const struct {
        std::string store;
        std::size_t damaged;
        std::string said;
    } cases[] = {
        {"", 0, ""},
        {missing, 0, "Damage reported: " + missing + "."},
        {"", 2, "2 entries are damaged (marked DAMAGED)."},
        {missing, 1, "Damage reported: " + missing + ". 1 entry is damaged (marked DAMAGED)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vornconfig::damage_status(c.store, c.damaged), c.said);
    }
}

// An entry marked DAMAGED is counted from what the window keeps of it.
TEST(WindowRows, AListedEntryKeepsWhetherItCameDamaged) {
    // listed_entry sets damaged from the presence of a DAMAGED attribute. Its text does not
    // matter, and the description beside it does not either.
    kmi_certificate intact;
    intact.attributes = {{"DESCRIPTION", "gateway"}};
    kmi_certificate damaged;
    damaged.attributes = {{"DESCRIPTION", "peer"}, {"DAMAGED", "the stored row cannot be read"}};
    EXPECT_FALSE(vornconfig::listed_entry(intact).damaged);
    EXPECT_TRUE(vornconfig::listed_entry(damaged).damaged);
}

// stored_text turns typed UTF-8 into the single-byte code page. A character the code page cannot
// hold gives nullopt rather than a lossy string.
TEST(WindowText, TypedTextIsStoredInTheCodePageOrRefused) {
    EXPECT_EQ(vornconfig::stored_text("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(vornconfig::stored_text("\xE2\x82\xAC 5"), "\x80 5");
    EXPECT_EQ(vornconfig::stored_text("\xE6\x97\xA5"), std::nullopt);
}

// code_page_display is the reverse of stored_text. Every byte is taken as a code-page character,
// so two bytes that are valid UTF-8 are still shown as two characters.
TEST(WindowText, StoredSingleByteTextIsShownAsUtf8) {
    EXPECT_EQ(vornconfig::code_page_display("plain"), "plain");
    EXPECT_EQ(vornconfig::code_page_display("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(vornconfig::code_page_display("\x80 5"), "\xE2\x82\xAC 5");
    // Said to be code-page text, it is read as such even where it would pass for UTF-8.
    EXPECT_EQ(vornconfig::code_page_display("caf\xC3\xA9"), "caf\xC3\x83\xC2\xA9");
}

// utf8_display passes valid UTF-8 through unchanged, multibyte sequences included. Each byte that
// does not form valid UTF-8 is shown as the replacement character.
TEST(WindowText, Utf8TextPassesAndABadByteShowsAsAReplacement) {
    EXPECT_EQ(vornconfig::utf8_display("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(vornconfig::utf8_display("\xE2\x80\x93"), "\xE2\x80\x93");
    EXPECT_EQ(vornconfig::utf8_display("caf\xE9"), "caf\xEF\xBF\xBD");
}

// The window's unblock offers each blocked address with why, and the selected entry's.
TEST(WindowUnblock, EachBlockedAddressIsOfferedWithWhyAndItsDescription) {
    using vorn::packet::PacketStatus;
    using vorn::packet::PeerStatus;
    PacketStatus status{};
    status.service = PacketStatus::Service::running;
    // Three peers: one protected and named, one removed with no name but a code-page description,
    // and one blocked by an entry with a reason but no description.
    status.peers = {PeerStatus{"1:0a000002", "10.0.0.2", true, 990, 0, 0, "", ""},
                    PeerStatus{"", "10.0.0.3", false, 0, 0, 0,
                               "removed; stays blocked until unblocked", "Caf\xE9"},
                    PeerStatus{"8:00ff", "10.0.0.4", false, 0, 0, 0, "certificate revoked", ""}};
    // A blocked choice reads as address, em dash and reason. A description, when present, follows
    // in curly quotes, converted from its code-page bytes for display.
    EXPECT_EQ(vornconfig::blocked_choice_text(status.peers[1]),
              "10.0.0.3 \u2014 removed; stays blocked until unblocked (\u201c"
              "Caf\u00e9\u201d)");
    EXPECT_EQ(vornconfig::blocked_choice_text(status.peers[2]),
              "10.0.0.4 \u2014 certificate revoked");
    // status_address_of finds the peer whose name matches the entry's name and returns its
    // address, or an empty string when no peer has that name.
    EXPECT_EQ(vornconfig::status_address_of("8:00ff", status), "10.0.0.4");
    EXPECT_EQ(vornconfig::status_address_of("1:0a000009", status), "");
    // A row no entry names is no entry's.
    EXPECT_EQ(vornconfig::status_address_of("", status), "");
    // The unblock warning must say that traffic will go in clear.
    EXPECT_NE(std::string(vornconfig::kUnblockWarning).find("in clear"), std::string::npos);
}

} // namespace

TEST(WindowRows, TypeAheadFindsAnEntryByItsAddressOrDescriptionAndAddressesSortByNumber) {
    const vornconfig::EntryRow row =
        vornconfig::entry_rows(
            {entry(KMI_KIND_CERTIFICATE, 1, {192, 0, 2, 7}, {{"DESCRIPTION", "Office Gateway"}})})
            .at(0);
    for (const auto& [typed, matches] :
         std::vector<std::pair<std::string, bool>>{{"192.0", true},
                                                   {"192.0.2.7", true},
                                                   {"office", true},
                                                   {"OFFICE g", true},
                                                   {"0.2.7", false},
                                                   {"gateway", false},
                                                   {"192.0.2.70", false}}) {
        EXPECT_EQ(vornconfig::row_matches(row, typed), matches) << typed;
    }
    const kmi_certificate two = entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 2}, {});
    const kmi_certificate ten = entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 10}, {});
    const kmi_certificate key = entry(KMI_KIND_KEY, 8, {0x01}, {});
    EXPECT_LT(vornconfig::compare_names(two.name, ten.name), 0);
    EXPECT_GT(vornconfig::compare_names(ten.name, two.name), 0);
    EXPECT_EQ(vornconfig::compare_names(ten.name, ten.name), 0);
    // Name space 1 sorts before the name-space 8 key here, even though entry_rows puts keys first.
    // The key-first rule therefore comes from entry_rows, not compare_names.
    EXPECT_LT(vornconfig::compare_names(ten.name, key.name), 0);
}

// A listing read again changes the rows only when an entry, its kind or an attribute changed
// (compared by what the window keeps of each: its name, kind and a digest of its attributes).
TEST(WindowRows, AListingReadAgainIsTheSameOnlyWhenNothingChanged) {
    // Two entries as the window holds them. Each case reads the listing again with one change, and
    // only the unchanged one may compare the same.
    const std::vector<kmi_certificate> shown = {
        entry(KMI_KIND_KEY, 8, {0x01}, {{"DESCRIPTION", "mine"}}),
        entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 2}, {{"DESCRIPTION", "peer"}}),
    };
    struct Case {
        const char* what;
        std::vector<kmi_certificate> again;
        bool same;
    };
    const Case cases[] = {
        {"nothing changed", shown, true},
        {"one removed", {shown[0]}, false},
        {"one added", {shown[0], shown[1], entry(KMI_KIND_PUBLIC, 1, {10, 0, 0, 3}, {})}, false},
        {"a description changed",
         {shown[0], entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 2}, {{"DESCRIPTION", "peer B"}})},
         false},
        {"a kind changed",
         {shown[0], entry(KMI_KIND_PUBLIC, 1, {10, 0, 0, 2}, {{"DESCRIPTION", "peer"}})},
         false},
        {"an address changed",
         {shown[0], entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 9}, {{"DESCRIPTION", "peer"}})},
         false},
        {"an attribute's text moved to the next",
         {shown[0],
          entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 2}, {{"DESCRIPTION", "pe"}, {"ER", ""}})},
         false},
    };
    // std::equal with two ranges also fails on a length mismatch, which the removed and added
    // cases rely on.
    for (const Case& c : cases) {
        const bool same =
            std::equal(shown.begin(), shown.end(), c.again.begin(), c.again.end(),
                       [](const kmi_certificate& a, const kmi_certificate& b) {
                           return vornconfig::same_listed(vornconfig::listed_entry(a),
                                                          vornconfig::listed_entry(b));
                       });
        EXPECT_EQ(same, c.same) << c.what;
    }
}

// The packet service as the window tells it: a line for the service, a few words a peer.
TEST(WindowProtection, TheServiceIsSaidPlainlyAndEachPeerByTheNameItGivesIt) {
    using vorn::packet::PacketStatus;
    using vorn::packet::PeerStatus;
    PacketStatus status{};
    status.service = PacketStatus::Service::running;
    status.interfaceName = "vorn0";
    status.engineRunning = true;
    // Five peers, two of them protected. The last one has no name, as an address no entry names.
    status.peers = {PeerStatus{"1:0a000002", "10.0.0.2", true, 990, 0, 0},
                    PeerStatus{"1:0a000003", "10.0.0.3", true, 0, 0, 0},
                    PeerStatus{"8:00ff", "10.0.0.4", false, 0, 0, 0, "issuer unknown"},
                    PeerStatus{"8:00fe", "10.0.0.5", false, 0, 0, 0},
                    PeerStatus{"", "10.0.0.6", false, 0, 0, 0, "removed"}};
    // The count covers all five peers, including the unnamed one, even though that peer gets no
    // row.
    EXPECT_EQ(vornconfig::protection_line(status, "/run/vorn/vornd.status"),
              "Packet service: running on vorn0; 2 of 5 peers protected.");
    // peer_protection is keyed by peer name, so the unnamed peer is left out. The second argument
    // is the current time in seconds: a handshake at 990 with the time at 1000 reads "10 s ago",
    // and a handshake of 0 reads "no handshake yet".
    const auto running = vornconfig::peer_protection(status, 1000);
    EXPECT_EQ(running.size(), 4u); // the address no entry names has no row
    EXPECT_EQ(running.at("1:0a000002"), "protected, handshake 10 s ago");
    EXPECT_EQ(running.at("1:0a000003"), "protected, no handshake yet");
    EXPECT_EQ(running.at("8:00ff"), "blocked: issuer unknown");
    EXPECT_EQ(running.at("8:00fe"), "blocked");
    // With noAnswer set, the protected text is wrapped as "no answer: … while traffic is sent".
    // The question about the peer moving is added only when a handshake has happened.
    PeerStatus silent{"1:0a000002", "10.0.0.2", true, 990, 0, 0};
    silent.noAnswer = true;
    EXPECT_EQ(vornconfig::peer_protection_text(silent, 1000),
              "no answer: protected, handshake 10 s ago while traffic is sent (has the peer "
              "moved?)");
    silent.lastHandshake = 0;
    EXPECT_EQ(vornconfig::peer_protection_text(silent, 1000),
              "no answer: protected, no handshake yet while traffic is sent");

    struct Case {
        PacketStatus::Service service;
        const char* line;
    };
    // Absent and unreadable services name the status path and give no peer rows. Stopped, stale
    // and gone give rows: protected peers become "blocked: vornd is not running", while blocked
    // peers keep their own reasons. The stale line uses ageSeconds, 40 here.
    const Case cases[] = {
        {PacketStatus::Service::absent,
         "Packet service: not running here (/run/vorn/vornd.status)."},
        {PacketStatus::Service::unreadable,
         "Packet service: its status is not believed (/run/vorn/vornd.status); nothing is "
         "shown."},
        {PacketStatus::Service::stopped,
         "Packet service: stopped; traffic to its peers is blocked."},
        {PacketStatus::Service::stale,
         "Packet service: silent for 40 s, so it has stopped; traffic to its peers is blocked."},
        {PacketStatus::Service::gone,
         "Packet service: not running, it ended without a last word (nothing holds "
         "/run/vorn/vornd.status.lock); traffic to its peers is blocked."},
    };
    for (const Case& c : cases) {
        status.service = c.service;
        status.ageSeconds = 40;
        EXPECT_EQ(vornconfig::protection_line(status, "/run/vorn/vornd.status"), c.line);
        const auto told = vornconfig::peer_protection(status, 1000);
        if (c.service == PacketStatus::Service::absent ||
            c.service == PacketStatus::Service::unreadable) {
            EXPECT_TRUE(told.empty()) << c.line;
        } else {
            EXPECT_EQ(told.at("1:0a000002"), "blocked: vornd is not running") << c.line;
            EXPECT_EQ(told.at("8:00ff"), "blocked: issuer unknown") << c.line;
        }
    }
    // Why a status is not believed, with its control bytes shown, not sent.
    status.service = PacketStatus::Service::unreadable;
    // Control bytes in a problem or reason are written out as \x escapes, so the window shows them
    // rather than passing them to the terminal or the widget.
    status.problems = {"/tmp/x\x1b[2J: a directory writable by other users"};
    EXPECT_EQ(vornconfig::protection_line(status, "/tmp/x/vornd.status"),
              "Packet service: its status is not believed (/tmp/x\\x1b[2J: a directory "
              "writable by other users); nothing is shown.");
    status.problems.clear();
    status.service = PacketStatus::Service::running;
    status.peers[2].reason = "bad\r\nname";
    EXPECT_EQ(vornconfig::peer_protection(status, 1000).at("8:00ff"), "blocked: bad\\x0d\\x0aname");
    // A running service whose engine is down gets the engine's problem appended, with traffic said
    // to be blocked. An empty status path is fine here because the running line does not name it.
    status.engineRunning = false;
    status.engineProblem = "wireguard-go is missing";
    EXPECT_EQ(vornconfig::protection_line(status, ""),
              "Packet service: running on vorn0; 2 of 5 peers protected. The engine is not "
              "running: wireguard-go is missing; traffic to its peers is blocked.");

    // A peer status name is the name space, a colon, then the node bytes in lowercase hex: 10, 0,
    // 0, 2 give "0a000002".
    EXPECT_EQ(vornconfig::peer_status_name(entry(KMI_KIND_CERTIFICATE, 1, {10, 0, 0, 2}, {}).name),
              "1:0a000002");
}
