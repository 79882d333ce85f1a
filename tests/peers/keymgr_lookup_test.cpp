// One entry, and a certificate's chain of stored issuers, looked up by name through
// tolvak32 against the real keymgrd: what the listing gives, found, not found and locked.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "certificate_corpus.h"
#include "keymgr_database.h"
#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "tolvak32.h"

namespace {

using vorn::test::attribute;
using vorn::test::KeymgrSession;
using vorn::test::same_name;

constexpr const char* kPassword = "correct horse";

vorn_name_t address_name(std::uint8_t last) {
    vorn_name_t name{};
    name.nsid = 1;
    name.node.length = 4;
    const std::uint8_t address[4] = {10, 7, 0, last};
    std::memcpy(name.node.bytes, address, sizeof address);
    return name;
}

const vorn_name_t kRoot = address_name(1);
const vorn_name_t kInter = address_name(2);
const vorn_name_t kLeaf = address_name(3);
const vorn_name_t kAttributesOnly = address_name(4);
const vorn_name_t kNothing = address_name(99);

// A root, an intermediate it signed and a leaf the intermediate signed, stored under
// 1:10.7.0.1-3, and an entry of attributes alone under 1:10.7.0.4.
class LookUp : public vorn::test::KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (!vorn::test::have_openssl()) {
            GTEST_SKIP() << "openssl is not installed: it makes the certificates";
        }
        vorn::test::CertificateCorpus corpus(root());
        std::string why;
        ASSERT_TRUE(corpus.make(why)) << why;
        KeymgrSession cli;
        ASSERT_EQ(cli->passwordSet(0, kPassword, ""), KMI_OK);
        for (const auto& [file, name] :
             {std::pair{"root", kRoot}, std::pair{"inter", kInter}, std::pair{"good", kLeaf}}) {
            ASSERT_EQ(add(vorn::test::read_file(corpus.pem(file)), name), KMI_OK) << file;
        }
        Xstring attributeName("DESCRIPTION");
        Xstring value("a peer to be");
        vorn_attrib description(VORN_ATTR_TEXT, attributeName, value);
        vorn_attrib* pointer = &description;
        vorn_name_t named = kAttributesOnly;
        ASSERT_EQ(cli->certEdit(named, &pointer), KMI_OK);
    }

    static kmi_err add(const std::string& pem, const vorn_name_t& name) {
        kmi_addition addition;
        addition.data = pem;
        addition.nsid = name.nsid;
        addition.nodeGiven = true;
        addition.node = name.node;
        kmi_added added;
        KeymgrSession cli;
        return cli->entryAdd(addition, added);
    }

    static std::vector<kmi_certificate> list() {
        std::vector<kmi_certificate> entries;
        KeymgrSession cli;
        EXPECT_EQ(cli->certList(entries), KMI_OK);
        return entries;
    }
};

TEST_F(LookUp, AnEntryIsWhatTheListingGivesTrustIncluded) {
    const std::vector<kmi_certificate> listed = list();
    ASSERT_EQ(listed.size(), 4U);
    for (const kmi_certificate& entry : listed) {
        kmi_certificate found;
        KeymgrSession cli;
        ASSERT_EQ(cli->entryGet(entry.name, found), KMI_OK);
        EXPECT_TRUE(same_name(found.name, entry.name));
        EXPECT_EQ(found.kind, entry.kind);
        EXPECT_EQ(found.attributes, entry.attributes);
    }
    kmi_certificate leaf;
    KeymgrSession cli;
    ASSERT_EQ(cli->entryGet(kLeaf, leaf), KMI_OK);
    EXPECT_EQ(attribute(leaf, "TRUST"), "issuer unknown");
}

// The chain from each certificate up: its stored issuers in turn, each with the subject
// the listing gives it, until a self-signed one or one whose issuer is not stored.
TEST_F(LookUp, TheChainGoesUpThroughTheStoredIssuers) {
    const std::vector<kmi_certificate> listed = list();
    auto subject = [&](const vorn_name_t& name) {
        for (const kmi_certificate& entry : listed) {
            if (same_name(entry.name, name)) {
                return attribute(entry, "SUBJECT");
            }
        }
        return std::string("(not listed)");
    };
    struct Case {
        vorn_name_t start;
        std::vector<vorn_name_t> links;
    };
    const std::vector<Case> cases = {
        {kLeaf, {kLeaf, kInter, kRoot}}, {kInter, {kInter, kRoot}}, {kRoot, {kRoot}}};
    for (const Case& each : cases) {
        std::vector<kmi_chain_link> links;
        KeymgrSession cli;
        ASSERT_EQ(cli->entryChain(each.start, links), KMI_OK);
        ASSERT_EQ(links.size(), each.links.size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_TRUE(same_name(links[i].name, each.links[i])) << i;
            EXPECT_EQ(links[i].subject, subject(each.links[i])) << i;
        }
        // Each ends at the self-signed root.
        EXPECT_EQ(links.back().issuer, links.back().subject);
    }
    // Without the intermediate the chain stops at the leaf, naming the issuer it lacks.
    KeymgrSession cli;
    ASSERT_EQ(cli->entryRemove(kInter), KMI_OK);
    std::vector<kmi_chain_link> links;
    ASSERT_EQ(cli->entryChain(kLeaf, links), KMI_OK);
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links[0].issuer, subject(kInter));
}

// A store written when every attribute's value was indexed is served with only the subject
// and issuer indexed, and its chains are still found through them.
TEST_F(LookUp, AStoreIndexedByEveryValueIsServedWithTheNarrowIndexes) {
    const std::string database = keymgrd().state_dir() + "/keymgr.db";
    ASSERT_TRUE(keymgrd().stop());
    ASSERT_EQ(vorn::test::query_database(
                  database, "CREATE INDEX attributes_by_value ON attributes(name, value)"),
              "");
    ASSERT_TRUE(keymgrd().start());
    EXPECT_EQ(vorn::test::query_database(database, "SELECT name FROM sqlite_schema WHERE type = "
                                                   "'index' AND tbl_name = 'attributes' ORDER BY "
                                                   "name"),
              "attributes_by_issuer\nattributes_by_subject");
    KeymgrSession cli;
    ASSERT_EQ(cli->login(0, kPassword), KMI_OK);
    std::vector<kmi_chain_link> links;
    ASSERT_EQ(cli->entryChain(kLeaf, links), KMI_OK);
    EXPECT_EQ(links.size(), 3U);
    EXPECT_EQ(vorn::test::integrity_of(keymgrd().state_dir()), "ok");
}

// Found, not found (no entry, or no certificate for a chain) and locked, for each.
TEST_F(LookUp, EachLookUpAnswersFoundNotFoundOrLocked) {
    struct Case {
        bool chain;
        vorn_name_t name;
        bool locked;
        kmi_err expected;
    };
    const std::vector<Case> cases = {
        {false, kLeaf, false, KMI_OK},
        {false, kAttributesOnly, false, KMI_OK},
        {false, kNothing, false, KMI_ERR_NOT_FOUND},
        {false, kLeaf, true, KMI_ERR_LOCKED},
        {true, kLeaf, false, KMI_OK},
        {true, kAttributesOnly, false, KMI_ERR_NOT_FOUND},
        {true, kNothing, false, KMI_ERR_NOT_FOUND},
        {true, kLeaf, true, KMI_ERR_LOCKED},
    };
    for (const Case& each : cases) {
        KeymgrSession cli;
        ASSERT_EQ(each.locked ? cli->lock() : cli->login(0, kPassword), KMI_OK);
        kmi_certificate entry;
        entry.attributes = {{"LEFT", "as it was"}};
        std::vector<kmi_chain_link> links(1);
        const kmi_err answer =
            each.chain ? cli->entryChain(each.name, links) : cli->entryGet(each.name, entry);
        EXPECT_EQ(answer, each.expected) << each.chain << " " << int{each.name.node.bytes[3]};
        if (answer != KMI_OK) {
            // Nothing is given for a refusal.
            EXPECT_TRUE(each.chain ? links.empty() : entry.attributes.size() == 1U);
        }
    }
}

} // namespace
