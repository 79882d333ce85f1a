// An entry's vocabulary: hex read and written, a name in its two forms read back, malformed
// names told apart, a peer's address found where it lives, and the packet status naming a
// peer as the window matches it.
#include <algorithm>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "entry_name.h"
#include "hex_text.h"
#include "peer_address.h"
#include "tolvak32.h"
#include "vorn/packet_status.h"

namespace {

using vorn::keymgr::from_hex;
using vorn::keymgr::to_hex;

const std::string kDigest("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
const std::string kAddress("\xc0\x00\x02\x07", 4); // 192.0.2.7

// Each case starts `out` as "left over" and expects it to equal the case's bytes afterwards, so a
// refused text must leave `out` empty, not half-filled or untouched. An empty text is read
// successfully as no bytes.
TEST(HexText, ReadsEitherCaseAndRefusesWhatIsNoHex) {
    struct Case {
        std::string hex;
        bool read;
        std::string bytes;
    };
    const Case cases[] = {
        {"", true, ""},
        {"00ff7f", true, std::string("\x00\xff\x7f", 3)},
        {"ABcdEf", true, "\xab\xcd\xef"},
        {"abc", false, ""},  // odd length
        {"0g", false, ""},   // a letter past f
        {"12 4", false, ""}, // a space
        {"-1", false, ""},   // a sign
        {"0x12", false, ""}, // a prefix is no digit here
        {std::string("1\0"
                     "02",
                     4),
         false, ""}, // a NUL inside
    };
    // Streaming the hex text into the failure message shows which case failed.
    for (const Case& c : cases) {
        std::string out = "left over";
        EXPECT_EQ(from_hex(c.hex, out), c.read) << c.hex;
        EXPECT_EQ(out, c.bytes) << c.hex;
    }
    // Every byte value 0 to 255 is run through to_hex and back through from_hex, so a value
    // mishandled by either direction breaks the round trip.
    const std::string all = [] {
        std::string bytes;
        for (int b = 0; b < 256; ++b) {
            bytes += static_cast<char>(b);
        }
        return bytes;
    }();
    std::string back;
    ASSERT_TRUE(from_hex(to_hex(all), back));
    EXPECT_EQ(back, all);
    // to_hex writes lowercase digits and zero-pads each byte: 0x01 becomes "01" and 0xab becomes
    // "ab".
    EXPECT_EQ(to_hex("\x01\xab"), "01ab");
}

// entry_name_text gives the shown form and entry_name_key gives the key form. An address reads as
// dotted quad when shown but as plain hex in the key. A digest is shown in dashed groups of four
// hex digits, while its key is 32 undashed digits.
TEST(EntryNameText, WritesTheShownAndTheKeyForm) {
    struct Case {
        std::uint8_t nsid;
        std::string node;
        const char* shown;
        const char* key;
    };
    const Case cases[] = {
        {KMI_NSID_ADDRESS, kAddress, "1:192.0.2.7", "1:c0000207"},
        {KMI_NSID_DIGEST, kDigest, "8:0011-2233-4455-6677-8899-aabb-ccdd-eeff",
         "8:00112233445566778899aabbccddeeff"},
        {0, "", "0:", "0:"},
        // Not four bytes: no address, and as long as the name space takes.
        {KMI_NSID_ADDRESS, "\x0a\x01", "1:0a010000", "1:0a01"},
        {200, "\xff", "200:", "200:ff"},
    };
    // The 2-byte address case shows the two forms differ on a wrong length. The shown form pads to
    // the name space's four bytes ("0a010000"), while the key keeps the node as given ("0a01").
    // For name space 200 the shown form drops the node entirely.
    for (const Case& c : cases) {
        EXPECT_EQ(vorn::keymgr::entry_name_text(c.nsid, c.node), c.shown);
        EXPECT_EQ(vorn::keymgr::entry_name_key(c.nsid, c.node), c.key);
    }
}

// entry_name_problem returns "" and fills nsid and node for a name. For anything else it returns a
// message and writes neither output. The cases below check messages by substring only.
TEST(EntryNameText, ReadsEveryFormItWritesAndTellsWhatIsMalformed) {
    struct Case {
        const char* text;
        std::uint8_t nsid;
        std::string node;
        const char* why; // "" when the text is a name
    };
    const Case cases[] = {
        {"1:192.0.2.7", KMI_NSID_ADDRESS, kAddress, ""},
        {"1:c0000207", KMI_NSID_ADDRESS, kAddress, ""},
        {"1:0xC0000207", KMI_NSID_ADDRESS, kAddress, ""},
        {"8:0011-2233-4455-6677-8899-aabb-ccdd-eeff", KMI_NSID_DIGEST, kDigest, ""},
        {"8:00112233445566778899AABBCCDDEEFF", KMI_NSID_DIGEST, kDigest, ""},
        {"0:", 0, "", ""},
        {"192.0.2.7", 0, "",
         "192.0.2.7 is not an entry name: one is written NSID:NODE, e.g. 1:192.0.2.7, "
         "1:c0000207 or 8: and 32 hex digits, with or without dashes"},
        {"x1:c0000207", 0, "", "is not an entry name"},
        {"1000:00", 0, "", "is not an entry name"},
        {"256:00", 0, "", "256:00: a name space is a number from 0 to 255"},
        {"3:00", 0, "", "3:00: name space 3 is not one entries are named in"},
        {"1:", 0, "",
         "1:: the node after the colon is missing (name space 1 takes an IPv4 "
         "address written in full (192.0.2.7) or 8 hex digits)"},
        {"8:e335-5c38", 0, "",
         "8:e335-5c38: e335-5c38 has 8 hex digits (name space 8 takes 32 "
         "hex digits, with or without dashes)"},
        {"8:0011-2233-4455-6677-8899-aabb-ccdd-eefg", 0, "", "holds 'g', which is no hex digit"},
        {"1:10.0.0", 0, "", "10.0.0 is not an IPv4 address written in full"},
        {"1:256.0.0.1", 0, "", "256.0.0.1 is not an IPv4 address written in full"},
        {"8:192.0.2.7", 0, "", "only name space 1 names entries by address"},
        {"0:00", 0, "", "0:00: 00 has 2 hex digits (name space 0 takes 0 hex digits"},
        {"1:c0000207 x", 0, "", "holds ' ', which is no hex digit"},
    };
    // Outputs start at sentinel values, so a failing parse that writes anything is caught.
    for (const Case& c : cases) {
        std::uint8_t nsid = 77;
        std::string node = "untouched";
        const std::string why = vorn::keymgr::entry_name_problem(c.text, nsid, node);
        // An empty expected message marks a case that must parse.
        if (*c.why == '\0') {
            EXPECT_EQ(why, "") << c.text;
            EXPECT_EQ(nsid, c.nsid) << c.text;
            EXPECT_EQ(node, c.node) << c.text;
            // What is read is written back in a form that reads the same.
            std::uint8_t again = 77;
            std::string againNode;
            // The shown form of every parsed name must itself parse back to the same node,
            // whichever input form it came from.
            EXPECT_EQ(vorn::keymgr::entry_name_problem(vorn::keymgr::entry_name_text(nsid, node),
                                                       again, againNode),
                      "");
            EXPECT_EQ(againNode, node) << c.text;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
            // A refused text must leave the nsid sentinel 77 in place.
            EXPECT_EQ(nsid, 77) << c.text;
            EXPECT_EQ(node, "untouched") << c.text;
        }
    }
}

// The overloads taking a vorn_name_t record must behave like the byte-string ones.
TEST(EntryNameText, TheClientReadsIntoANameRecordAndTheStatusKeysPeersAlike) {
    vorn_name_t name{};
    // A stale length of 7 is planted first, so a correct result shows the parse sets the length
    // rather than reusing it.
    name.node.length = 7; // whatever was there goes
    ASSERT_EQ(entry_name_problem("8:0011-2233-4455-6677-8899-aabb-ccdd-eeff", name), "");
    EXPECT_EQ(name.nsid, KMI_NSID_DIGEST);
    EXPECT_EQ(node_bytes(name), kDigest);
    EXPECT_EQ(entry_name_text(name), "8:0011-2233-4455-6677-8899-aabb-ccdd-eeff");
    EXPECT_EQ(entry_name_key(name), "8:00112233445566778899aabbccddeeff");
    // The status names a peer as the key form: what vornd writes, the window finds.
    EXPECT_EQ(vorn::packet::peer_status_name(name.nsid, node_bytes(name)), entry_name_key(name));

    // Comparing key forms before and after shows a refused text ("8:00", too few digits) leaves
    // the record unchanged.
    const vorn_name_t before = name;
    EXPECT_NE(entry_name_problem("8:00", name), "");
    EXPECT_EQ(entry_name_key(name), entry_name_key(before));
}

// Cases pin where peer_address looks by kind. A certificate takes its address from a name in name
// space 1 and ignores an ADDRESS attribute. A public value takes only the attribute. Keys and
// attribute-only entries have no address.
TEST(PeerAddress, LivesInTheNameOfACertificateAndInTheAttributeOfAPublicValue) {
    struct Case {
        const char* what;
        kmi_kind kind;
        std::uint8_t nsid;
        std::string node;
        const char* attribute;
        const char* address;
    };
    const Case cases[] = {
        {"certificate named by its address", KMI_KIND_CERTIFICATE, KMI_NSID_ADDRESS, kAddress, "",
         "192.0.2.7"},
        {"certificate by its digest", KMI_KIND_CERTIFICATE, KMI_NSID_DIGEST, kDigest,
         "198.51.100.1", ""},
        {"public value with an address", KMI_KIND_PUBLIC, KMI_NSID_DIGEST, kDigest, "198.51.100.1",
         "198.51.100.1"},
        {"public value without", KMI_KIND_PUBLIC, KMI_NSID_DIGEST, kDigest, "", ""},
        {"key", KMI_KIND_KEY, KMI_NSID_ADDRESS, kAddress, "", ""},
        {"attributes only", KMI_KIND_ATTRIBUTES, KMI_NSID_ADDRESS, kAddress, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vorn::keymgr::peer_address(c.kind, c.nsid, c.node, c.attribute), c.address)
            << c.what;
        // The same case is built as a kmi_certificate record, so peer_address_of must agree with
        // the field-by-field peer_address.
        kmi_certificate entry;
        entry.kind = c.kind;
        entry.name.nsid = c.nsid;
        entry.name.node.length = static_cast<std::uint32_t>(c.node.size());
        std::copy(c.node.begin(), c.node.end(), entry.name.node.bytes);
        // The attribute is added only when given, so "without" means no ADDRESS attribute at all
        // rather than an empty one.
        if (*c.attribute != '\0') {
            entry.attributes.emplace_back("ADDRESS", c.attribute);
        }
        EXPECT_EQ(peer_address_of(entry), c.address) << c.what;
    }
}

TEST(PeerAddress, OnlyAUnicastAddressWrittenInFullIsAPeers) {
    struct Case {
        const char* text;
        bool peer;
    };
    const Case cases[] = {
        {"192.0.2.7", true},
        {"10.0.0.1", true},
        {"0.0.0.0", false},
        {"127.0.0.1", false},
        {"127.255.0.9", false},
        {"224.0.0.1", false},
        {"239.255.255.250", false},
        {"255.255.255.255", false},
        {"10.1", false},
        {"192.0.2.7 ", false},
        {"", false},
        {"1:192.0.2.7", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vorn::keymgr::is_peer_address(c.text), c.peer) << c.text;
    }
}

TEST(KindText, OneWordingForEachKind) {
    EXPECT_STREQ(vorn::keymgr::kind_text(KMI_KIND_KEY), "private key");
    EXPECT_STREQ(vorn::keymgr::kind_text(KMI_KIND_CERTIFICATE), "certificate");
    EXPECT_STREQ(vorn::keymgr::kind_text(KMI_KIND_PUBLIC), "public value");
    EXPECT_STREQ(vorn::keymgr::kind_text(KMI_KIND_ATTRIBUTES), "attributes");
    // A value matching none of the listed kinds, 9 here, reads as "unknown" rather than failing.
    EXPECT_STREQ(vorn::keymgr::kind_text(static_cast<kmi_kind>(9)), "unknown");
}

} // namespace
