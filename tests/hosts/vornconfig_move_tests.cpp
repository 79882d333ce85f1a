// Changing a peer's address against a real keymgrd: the public value keeps its name,
// description and other attributes and only its ADDRESS changes; a malformed address, this
// host's own, one another peer has and a certificate named by its address are each refused
// in one line with nothing changed; the key manager itself keeps ADDRESS to public values.
#include <algorithm>
#include <string>
#include <vector>

#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "peer_move.h"
#include "tolvak32.h"

namespace {

using vorn::test::ProgramRun;
using vorn::test::run_program;

// Tests moving a peer to a new address against a keymgrd that the KeymgrdTest base starts, both
// through the vornconfig command and through the move_peer workflow. SetUp sets and logs in a
// password before any test touches the store. Each test builds peers with add_peer or
// make_certificate and takes a store_text snapshot. It then runs moves and compares a fresh
// snapshot with the old one, either changed by a single ADDRESS value or left as it was.
class VornconfigMove : public vorn::test::KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        // Returns at once if the base could not start keymgrd, so no session is opened against a
        // daemon that is not there.
        if (HasFatalFailure()) {
            return;
        }
        // add_peer and make_certificate both shell out to openssl, so without it every test is
        // skipped rather than failed.
        if (!vorn::test::have_openssl()) {
            GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
        }
        vorn::test::KeymgrSession client;
        // The password is set on slot 0 and then used to log in there; either step failing stops
        // the test before any peer is added.
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK);
        ASSERT_EQ(client->login(0, "secret"), KMI_OK);
    }

    // A peer's X25519 public value stored with an address and a description; its name.
    std::string add_peer(const std::string& file, const std::string& address,
                         const std::string& description) {
        // The same flag is checked after each openssl run, so a failed key generation is reported
        // before the public-key export runs.
        bool ok = false;
        vorn::test::openssl(
            {"genpkey", "-algorithm", "X25519", "-out", root() + "/" + file + ".key"}, ok);
        EXPECT_TRUE(ok);
        vorn::test::openssl(
            {"pkey", "-in", root() + "/" + file + ".key", "-pubout", "-out", root() + "/" + file},
            ok);
        EXPECT_TRUE(ok);
        // keymgrd picks the stored name, so the entry is found again by its DESCRIPTION; each peer
        // in one test therefore needs a different description. Kind 1 is passed as vornconfig's
        // import option, not as the kmi_certificate kind.
        const ProgramRun imported = vornconfig({"import", "--kind", "1", "--address", address,
                                                "--description", description, root() + "/" + file});
        EXPECT_EQ(imported.status, 0) << imported.output;
        for (const kmi_certificate& entry : stored()) {
            if (entry.kind == KMI_KIND_PUBLIC &&
                vornconfig::attribute_value(entry, "DESCRIPTION") == description) {
                return entry_name_text(entry.name);
            }
        }
        ADD_FAILURE() << "no public value described " << description;
        // The empty name makes callers stop: ASSERT_FALSE on it, or entry_name_problem refusing
        // it.
        return "";
    }

    // Opens a new session on each call; a failed certList only adds a test failure and yields an
    // empty list.
    static std::vector<kmi_certificate> stored() {
        std::vector<kmi_certificate> entries;
        vorn::test::KeymgrSession client;
        EXPECT_EQ(client->certList(entries), KMI_OK);
        return entries;
    }

    // Every stored entry's name, kind and attributes, to compare before and after.
    static std::string store_text() {
        std::string text;
        for (const kmi_certificate& entry : stored()) {
            text += entry_name_text(entry.name) + " " + std::to_string(entry.kind);
            for (const auto& [name, value] : entry.attributes) {
                text += " " + name + "=" + value;
            }
            text += "\n";
        }
        return text;
    }

    // vornconfig with standard output and error together.
    static ProgramRun vornconfig(const std::vector<std::string>& arguments) {
        std::string command = VORNCONFIG;
        for (const std::string& argument : arguments) {
            // Each argument is single-quoted so that spaces and control bytes reach vornconfig
            // without the shell acting on them.
            command += " '" + argument + "'";
        }
        // 2>&1 merges the streams, so the one-line check on refusals counts every line vornconfig
        // prints, error lines included.
        return run_program({"/bin/sh", "-c", command + " 2>&1"});
    }
};

TEST_F(VornconfigMove, OnlyTheAddressChangesAndTheOldOneIsSaidToStayBlocked) {
    const std::string b = add_peer("b.pub", "198.51.100.2", "Host B");
    const std::string c = add_peer("c.pub", "198.51.100.4", "Host C");
    ASSERT_FALSE(b.empty());
    const std::string before = store_text();

    const ProgramRun moved = vornconfig({"move", b, "198.51.100.3"});
    EXPECT_EQ(moved.status, 0) << moved.output;
    EXPECT_NE(moved.output.find("moved " + b +
                                " (Host B) to 198.51.100.3; traffic to 198.51.100.2 "
                                "stays blocked until you run vornconfig unblock 198.51.100.2"),
              std::string::npos)
        << moved.output;

    std::string expected = before;
    const std::string was = "ADDRESS=198.51.100.2\n";
    const std::size_t at = expected.find(was);
    ASSERT_NE(at, std::string::npos) << before;
    expected.replace(at, was.size(), "ADDRESS=198.51.100.3\n");
    EXPECT_EQ(store_text(), expected) << "name, description and every other attribute kept";

    // Through the workflow the window and the menu run: the same, and the values.
    vorn_name_t name{};
    ASSERT_TRUE(entry_name_problem(c, name).empty());
    // The empty list means this host claims no address. The values give the name, then the new
    // address, then the one it replaced.
    const vornconfig::WorkflowResult result = vornconfig::move_peer(name, "198.51.100.5", {});
    EXPECT_EQ(result.status, vornconfig::Status::done);
    EXPECT_EQ(result.values,
              (std::vector<std::pair<std::string, std::string>>{
                  {"name", c}, {"address", "198.51.100.5"}, {"old_address", "198.51.100.4"}}));
}

TEST_F(VornconfigMove, EachBadRequestIsOneLineAndChangesNothing) {
    const std::string b = add_peer("b.pub", "198.51.100.2", "Host B");
    const std::string c = add_peer("c.pub", "198.51.100.4", "Host C");
    ASSERT_TRUE(vorn::test::make_certificate(root(), "d", "/CN=host d",
                                             {"-addext", "subjectAltName=IP:198.51.100.6"}));
    ASSERT_EQ(vornconfig({"import", "--description", "Host D", root() + "/d.pem"}).status, 0);
    const std::string before = store_text();

    // Suffix shared by the loopback and multicast cases.
    const std::string kNoPeer =
        " is not an address a peer can have (loopback, multicast, broadcast or 0.0.0.0)";
    struct Case {
        std::string name;
        std::string address;
        std::string said;
    };
    // Every expected text is followed by "; nothing changed" and a newline. For the address
    // holding an escape byte, the message does not repeat what was given. The 8: name is echoed
    // with dashes between groups of four digits.
    const Case cases[] = {
        {b, "192.0.2", "\"192.0.2\" is not an IPv4 address written in full (A.B.C.D)"},
        {b, "198.51.100.300",
         "\"198.51.100.300\" is not an IPv4 address written in full (A.B.C.D)"},
        {b, "198.51.100.3\x1b[2J",
         "the address given is not an IPv4 address written in full (A.B.C.D)"},
        {b, "127.0.0.1", "127.0.0.1" + kNoPeer},
        {b, "224.0.0.1", "224.0.0.1" + kNoPeer},
        {b, "198.51.100.4",
         "198.51.100.4 is the address of " + c + " (Host C) (remove it or move it first)"},
        {b, "198.51.100.6",
         "198.51.100.6 is the address of 1:198.51.100.6 (Host D) (remove it or move it first)"},
        {b, "198.51.100.2", b + " (Host B) has the address 198.51.100.2 already"},
        {"1:198.51.100.6", "198.51.100.7",
         "1:198.51.100.6 is a certificate named by its address, and the address is written in the "
         "certificate: add a certificate for the new address, then remove this one"},
        {"8:00112233445566778899aabbccddeeff", "198.51.100.7",
         "no entry 8:0011-2233-4455-6677-8899-aabb-ccdd-eeff is stored"},
    };
    // A refusal exits 2, prints exactly one line with no escape byte, and leaves the snapshot
    // equal after every case, not only the last one.
    for (const Case& each : cases) {
        const ProgramRun moved = vornconfig({"move", each.name, each.address});
        EXPECT_EQ(moved.status, 2) << each.address << ": " << moved.output;
        EXPECT_NE(moved.output.find(each.said + "; nothing changed\n"), std::string::npos)
            << each.address << ": " << moved.output;
        EXPECT_EQ(std::count(moved.output.begin(), moved.output.end(), '\n'), 1) << moved.output;
        EXPECT_EQ(moved.output.find('\x1b'), std::string::npos);
        EXPECT_EQ(store_text(), before) << each.name << " " << each.address;
    }

    // This host's own address, as the workflow is told it.
    vorn_name_t name{};
    ASSERT_TRUE(entry_name_problem(b, name).empty());
    // The third argument lists this host's addresses. The new address is among them, so the move
    // fails with one line that has no trailing newline.
    const vornconfig::WorkflowResult own =
        vornconfig::move_peer(name, "198.51.100.9", {"198.51.100.9"});
    EXPECT_EQ(own.status, vornconfig::Status::failed);
    EXPECT_EQ(own.lines,
              std::vector<std::string>{"198.51.100.9 is this host's own address; nothing changed"});
    EXPECT_EQ(store_text(), before);

    // A command line without both is a usage error.
    EXPECT_EQ(vornconfig({"move", b}).status, 64);
    EXPECT_EQ(vornconfig({"move", "nonsense", "198.51.100.3"}).status, 64);
}

// Goes past vornconfig and calls certEdit on keymgrd directly, so the daemon's own rules are
// checked.
TEST_F(VornconfigMove, TheKeyManagerKeepsAnAddressOnlyWithAPublicValue) {
    ASSERT_TRUE(vorn::test::make_certificate(root(), "d", "/CN=host d",
                                             {"-addext", "subjectAltName=IP:198.51.100.6"}));
    const ProgramRun imported = vornconfig({"import", root() + "/d.pem"});
    ASSERT_EQ(imported.status, 0) << imported.output;
    const std::string b = add_peer("b.pub", "198.51.100.2", "Host B");
    const std::string before = store_text();
    // Builds one TEXT attribute ADDRESS=value and passes a pointer to its pointer. Each call opens
    // its own session and returns the raw KMI code.
    const auto edit = [](const std::string& entry, const char* value) {
        vorn_name_t name{};
        EXPECT_TRUE(entry_name_problem(entry, name).empty());
        Xstring attributeName("ADDRESS");
        Xstring attributeValue(value);
        vorn_attrib attribute(VORN_ATTR_TEXT, attributeName, attributeValue);
        vorn_attrib* pointer = &attribute;
        vorn::test::KeymgrSession client;
        return client->certEdit(name, &pointer);
    };
    // A certificate and a name with no entry are refused, and an unknown name does not create an
    // entry. Malformed addresses on a real public value are invalid. The snapshot shows the four
    // calls changed nothing.
    EXPECT_EQ(edit("1:198.51.100.6", "198.51.100.7"), KMI_ERR_REFUSED) << "a certificate";
    EXPECT_EQ(edit("8:00112233445566778899aabbccddeeff", "198.51.100.7"), KMI_ERR_REFUSED)
        << "no entry: none is made for the address";
    EXPECT_EQ(edit(b, "192.0.2"), KMI_ERR_INVALID);
    EXPECT_EQ(edit(b, "somewhere"), KMI_ERR_INVALID);
    EXPECT_EQ(store_text(), before);
}

} // namespace
