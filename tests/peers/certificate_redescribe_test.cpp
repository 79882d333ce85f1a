// The key manager's start describes anew the certificates an earlier version described: as
// import_entry describes them now (certificate_texts_test holds those texts against
// openssl's), keeping what the user set, and only once.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entry_import.h"
#include "key_store.h"
#include "openssl_files.h"
#include "scratch_root.h"
#include "stored_certificates.h"

namespace {

std::string attribute(const std::vector<vorn::keymgr::Attribute>& attributes,
                      const std::string& name) {
    for (const auto& attribute : attributes) {
        if (attribute.name == name) {
            return attribute.value;
        }
    }
    return "(no " + name + ")";
}

// More certificates than one batch of the start's re-reading, described as an earlier
// version did: each is described anew once, keeping what the user set, and a store the
// current texts wrote is not read again.
TEST(StoredCertificates, AreDescribedAnewOnceAndKeepWhatTheUserSet) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    vorn::test::ScratchDirectory dir;
    ASSERT_TRUE(
        vorn::test::make_certificate(dir.path(), "stored", "/O=Stored, Inc./CN=192.0.2.9", {}));
    vorn::keymgr::Imported imported;
    std::string error;
    ASSERT_TRUE(vorn::keymgr::import_entry(vorn::test::read_file(dir.path() + "/stored.der"),
                                           imported, error))
        << error;
    vorn::keymgr::KeyStore store(dir.path());
    ASSERT_TRUE(store.create(store.file(), error)) << error;
    ASSERT_TRUE(store.open(error)) << error;
    constexpr int kCertificates = 300;
    auto node_of = [](int i) {
        return std::string{'\xc0', '\0', static_cast<char>(i >> 8), static_cast<char>(i & 0xff)};
    };
    ASSERT_TRUE(store.begin());
    for (int i = 0; i < kCertificates; ++i) {
        vorn::keymgr::Entry entry;
        entry.nsid = 1;
        entry.node = node_of(i);
        entry.kind = KMI_KIND_CERTIFICATE;
        entry.data = imported.data;
        // As an earlier version described it: no quotes, and fewer rows.
        entry.attributes = {{"DESCRIPTION", "my gateway"}, {"SUBJECT", "O = Stored, Inc., CN = x"}};
        ASSERT_TRUE(store.put(entry));
    }
    ASSERT_TRUE(store.commit());

    ASSERT_TRUE(vorn::keymgr::redescribe_stored_certificates(store));
    for (int i : {0, 255, 256, kCertificates - 1}) {
        SCOPED_TRACE(i);
        const std::vector<vorn::keymgr::Attribute> stored = store.find(1, node_of(i))->attributes;
        EXPECT_EQ(attribute(stored, "DESCRIPTION"), "my gateway");
        EXPECT_EQ(stored.size(), imported.attributes.size() + 1);
        for (const auto& described : imported.attributes) {
            EXPECT_EQ(attribute(stored, described.name), described.value) << described.name;
        }
    }
    std::int64_t texts = 0;
    ASSERT_TRUE(store.meta_number("certificate texts", texts));
    EXPECT_EQ(texts, vorn::keymgr::kCertificateTexts);

    // Described by this version: the next start leaves the texts as they are.
    ASSERT_TRUE(store.begin());
    ASSERT_TRUE(store.set_attribute(1, node_of(0), "SUBJECT", "changed since"));
    ASSERT_TRUE(store.commit());
    ASSERT_TRUE(vorn::keymgr::redescribe_stored_certificates(store));
    EXPECT_EQ(attribute(store.find(1, node_of(0))->attributes, "SUBJECT"), "changed since");
}

} // namespace
