// A file dropped on the main window is added as the file dialog's choice would be: its
// kind, name space, description and address as the window asked for them.
#include <algorithm>
#include <optional>

#include "import_batch.h"
#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "wait_until.h"
#include "window_actions.h"
#include "workflows.h"

#include "kernel/paths.h"

namespace vorn::test {
namespace {

class DroppedFile : public KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        if (!have_openssl()) {
            GTEST_SKIP() << "openssl is not installed: it makes the certificate and key";
        }
        ASSERT_TRUE(make_certificate(root(), "gw", "/CN=gateway",
                                     {"-addext", "subjectAltName=IP:10.1.2.3"}));
        bool made = false;
        // openssl reports success through made, not through a return value, so the key file can
        // only be counted on once made is true.
        openssl({"genpkey", "-algorithm", "X25519", "-out", root() + "/host.key"}, made);
        ASSERT_TRUE(made);
        // The tests add entries after this session has ended, so they rely on the login done here.
        KeymgrSession session;
        ASSERT_EQ(session->passwordSet(0, "secret1", ""), KMI_OK);
        ASSERT_EQ(session->login(0, "secret1"), KMI_OK);
    }

    // The Windows path the window hands over for a host file.
    std::string dropped(const std::string& name) const {
        // value_or("") hands over an empty path when windows_path gives no Windows form for the
        // host path.
        return kernel::windows_path(root() + "/" + name).value_or("");
    }

    // Each call opens its own session and lists every stored entry; a failed listing is a
    // non-fatal failure, and the test goes on with what came back.
    std::vector<kmi_certificate> stored() {
        std::vector<kmi_certificate> entries;
        KeymgrSession session;
        EXPECT_EQ(session->certList(entries), KMI_OK);
        return entries;
    }
};

TEST_F(DroppedFile, IsStoredAsTheWindowDescribedIt) {
    struct Case {
        const char* file;
        int kind;
        std::optional<std::uint8_t> address; // last byte of 10.9.9.x
        vornconfig::Status status;
        kmi_kind stored;
    };
    // The cases run in order against one store, and each done case adds exactly one entry, so the
    // two host.key cases leave two separate entries.
    const Case cases[] = {
        {"gw.pem", 1, std::nullopt, vornconfig::Status::done, KMI_KIND_CERTIFICATE},
        {"host.key", 0, 7, vornconfig::Status::done, KMI_KIND_KEY},
        // Without an address, by its public value's digest, as a created key is.
        {"host.key", 0, std::nullopt, vornconfig::Status::done, KMI_KIND_KEY},
        {"missing.pem", 1, std::nullopt, vornconfig::Status::failed, KMI_KIND_CERTIFICATE},
    };
    // expected is how many entries the store should hold: one more per done case, so 3 after all
    // four, since missing.pem adds none.
    std::size_t expected = 0;
    for (const Case& c : cases) {
        vornconfig::AddRequest request;
        request.kind = c.kind;
        if (c.address) {
            vorn_nodeid_t node{};
            ASSERT_TRUE(
                vornconfig::parse_node_text("10.9.9." + std::to_string(*c.address), 1, node));
            request.node = node;
        }
        // Name space 1 and the description "Dropped" are the same for every case, and the search
        // below expects both on the new entry.
        const vornconfig::WorkflowResult result =
            vornconfig::add_dropped_file(dropped(c.file), 1, "Dropped", request);
        EXPECT_EQ(result.status, c.status)
            << c.file << ": " << (result.lines.empty() ? "" : result.lines[0]);
        if (c.status != vornconfig::Status::done) {
            EXPECT_FALSE(result.lines.empty()) << c.file << ": a failure says why";
            EXPECT_EQ(stored().size(), expected) << c.file << ": nothing was added";
            continue;
        }
        const std::vector<kmi_certificate> entries = stored();
        ASSERT_EQ(entries.size(), ++expected) << c.file;
        // found is ORed over every entry because the listing's order is the store's own, and the
        // new entry need not be last.
        bool found = false;
        for (const kmi_certificate& entry : entries) {
            found =
                found || (entry_name_text(entry.name) == vornconfig::result_value(result, "name") &&
                          entry.kind == c.stored &&
                          vornconfig::attribute_value(entry, "DESCRIPTION") == "Dropped");
        }
        EXPECT_TRUE(found) << c.file;
    }
}

// Several files dropped together are stored as vornconfig import stores them: every
// certificate of a bundle, a key known by its file's name, and one summary that names the
// file refused and why, while the rest are stored.
TEST_F(DroppedFile, SeveralAreStoredTogetherAndTheRefusedOneIsNamedWithWhy) {
    ASSERT_TRUE(make_certificate(root(), "second", "/CN=second",
                                 {"-addext", "subjectAltName=IP:10.1.2.4"}));
    write_file(root() + "/bundle.pem",
               read_file(root() + "/gw.pem") + read_file(root() + "/second.pem"));
    // bad.pem has a BEGIN line but no valid body and no END line, so it is the one refused.
    write_file(root() + "/bad.pem", "-----BEGIN CERTIFICATE-----\nnot one\n");
    vornconfig::ImportOptions options;
    options.dropped = true;
    // Three files give four items: two certificates from bundle.pem, bad.pem and host.key, hence
    // total, done and tried of 4 and stored of 3.
    options.files = {root() + "/bundle.pem", root() + "/bad.pem", root() + "/host.key"};
    vornconfig::ImportRun run(options);
    // finished() is polled until it is true; if wait_until gives up, the assertion ends the test.
    ASSERT_TRUE(wait_until([&] { return run.finished(); }, "the import to end"));
    EXPECT_EQ(run.total(), 4U);
    EXPECT_EQ(run.done(), 4U);
    EXPECT_EQ(run.outcome().tried, 4U);
    EXPECT_EQ(run.outcome().stored, 3U);
    EXPECT_FALSE(run.outcome().stopped);

    const vornconfig::Told told = vornconfig::import_told(run.outcome());
    EXPECT_EQ(told.tone, vornconfig::Told::warning);
    EXPECT_EQ(told.text, "Added 3 of 4 files and certificates; 1 refused (see Details).");
    ASSERT_EQ(told.details.size(), 1U);
    // rfind with position 0 only matches at the start, so this checks that the detail begins with
    // bad.pem's path.
    EXPECT_EQ(told.details[0].rfind(root() + "/bad.pem: ", 0), 0U) << told.details[0];

    std::vector<std::string> kinds;
    for (const kmi_certificate& entry : stored()) {
        kinds.push_back(vornconfig::kind_text(entry.kind) + std::string(" ") +
                        vornconfig::attribute_value(entry, "DESCRIPTION"));
    }
    // Sorting makes the comparison independent of the order the store lists entries in.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"certificate bundle.pem #1", "certificate bundle.pem #2",
                                        "private key host.key"}));
}

} // namespace
} // namespace vorn::test
