// The stored entries read a page at a time on a thread of their own, as the main window
// takes them: every entry once, in name order, and a refusal said in words.
#include <algorithm>
#include <chrono>
#include <thread>

#include "entry_pages.h"
#include "keymgrd_fixture.h"
#include "wait_until.h"

namespace vorn::test {
namespace {

class EntryPages : public KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        KeymgrSession session;
        ASSERT_EQ(session->passwordSet(0, "secret1", ""), KMI_OK);
        ASSERT_EQ(session->login(0, "secret1"), KMI_OK);
    }

    // count entries of name space 1, 10.0.x.y, stored last to first.
    static void store(int count) {
        KeymgrSession session;
        for (int i = count - 1; i >= 0; --i) {
            vorn_name_t name{};
            name.nsid = 1;
            name.node.length = 4;
            const std::uint8_t address[] = {10, 0, static_cast<std::uint8_t>(i >> 8),
                                            static_cast<std::uint8_t>(i)};
            std::copy(std::begin(address), std::end(address), name.node.bytes);
            Xstring attribute("DESCRIPTION");
            const std::string text = "peer " + std::to_string(i);
            Xstring value(text.c_str());
            vorn_attrib stored(VORN_ATTR_TEXT, attribute, value);
            vorn_attrib* list[] = {&stored, nullptr};
            ASSERT_EQ(session->certEdit(name, list), KMI_OK);
        }
    }

    // Everything the reading brings, taken as the window takes it, until it ends.
    static std::vector<kmi_certificate> read_all(vornconfig::EntryPages& pages) {
        std::vector<kmi_certificate> all;
        const auto take = [&] {
            const bool finished = pages.finished();
            for (kmi_certificate& entry : pages.take()) {
                all.push_back(std::move(entry));
            }
            return finished;
        };
        EXPECT_TRUE(wait_until(take, "the reading to end"));
        return all;
    }
};

TEST_F(EntryPages, BringsEveryEntryOnceInNameOrderOverSeveralPages) {
    constexpr int kEntries = 300; // more than two of the key manager's pages
    store(kEntries);
    vornconfig::EntryPages pages;
    const std::vector<kmi_certificate> all = read_all(pages);
    EXPECT_EQ(pages.result().status, vornconfig::Status::done);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kEntries));
    for (int i = 0; i < kEntries; ++i) {
        EXPECT_EQ(all[i].name.node.bytes[2] * 256 + all[i].name.node.bytes[3], i);
        EXPECT_EQ(vornconfig::attribute_value(all[i], "DESCRIPTION"), "peer " + std::to_string(i));
    }
}

// A host that does not take what arrived holds the reading back: no more than about
// kHeld entries (and the page being read) wait for it, never the whole listing; taken, the
// rest comes.
TEST_F(EntryPages, WaitsForTheHostBeyondWhatItHolds) {
    const int kEntries = static_cast<int>(vornconfig::EntryPages::kHeld) + 600;
    store(kEntries);
    vornconfig::EntryPages pages;
    // Time for the reader to read on, were it not held back.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(pages.finished());
    std::vector<kmi_certificate> first = pages.take();
    EXPECT_GE(first.size(), vornconfig::EntryPages::kHeld);
    EXPECT_LT(first.size(), vornconfig::EntryPages::kHeld + 256);
    const std::vector<kmi_certificate> rest = read_all(pages);
    EXPECT_EQ(pages.result().status, vornconfig::Status::done);
    EXPECT_EQ(first.size() + rest.size(), static_cast<std::size_t>(kEntries));
}

TEST_F(EntryPages, ALockedKeyManagerIsToldAndNothingArrives) {
    store(3);
    {
        KeymgrSession session;
        ASSERT_EQ(session->lock(), KMI_OK);
    }
    vornconfig::EntryPages pages;
    EXPECT_TRUE(read_all(pages).empty());
    const vornconfig::WorkflowResult result = pages.result();
    EXPECT_EQ(result.status, vornconfig::Status::failed);
    ASSERT_EQ(result.lines.size(), 1U);
    EXPECT_NE(result.lines[0].find("locked"), std::string::npos) << result.lines[0];
}

// A reading given up (the window closed, or locked) ends at once, its thread with it.
TEST_F(EntryPages, AReadingGivenUpEndsWithoutWaitingForTheRest) {
    store(300);
    for (int round = 0; round < 5; ++round) {
        vornconfig::EntryPages pages;
    }
    keymgrd().stop();
    vornconfig::EntryPages pages;
    EXPECT_TRUE(read_all(pages).empty());
    EXPECT_EQ(pages.result().status, vornconfig::Status::failed);
}

} // namespace
} // namespace vorn::test
