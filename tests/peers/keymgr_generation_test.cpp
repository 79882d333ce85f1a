// The generation the packet service waits on: every change to what the key manager serves
// it moves it (an entry added, edited or removed, a lock, a login, the idle lock, a
// restart), what it only reads does not (listings, which keep verdicts), a wait answers at
// once when it differs and is woken by a change, and waiting is no use for the idle lock.
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keymgrd_fixture.h"
#include "wait_until.h"

namespace {

using vorn::test::KeymgrSession;
using Clock = std::chrono::steady_clock;

class Generation : public vorn::test::KeymgrdTest {
protected:
    // The generation of now (a wait that answers at once).
    std::string now_generation() {
        KeymgrSession cli;
        std::string generation;
        EXPECT_EQ(cli->engineWait({}, 0, generation), KMI_OK);
        EXPECT_FALSE(generation.empty());
        return generation;
    }

    kmi_err edit(std::string_view node, const char* value) {
        vorn_name_t record{};
        record.nsid = 1;
        record.node.length = static_cast<std::uint32_t>(node.size());
        std::memcpy(record.node.bytes, node.data(), node.size());
        Xstring name("DESCRIPTION");
        Xstring text(value);
        auto* attribute = new vorn_attrib(VORN_ATTR_TEXT, name, text);
        KeymgrSession cli;
        const kmi_err result = cli->certEdit(record, &attribute);
        delete attribute;
        return result;
    }

    void SetUp() override {
        KeymgrdTest::SetUp();
        KeymgrSession cli;
        ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
    }
};

TEST_F(Generation, EachChangeToWhatIsServedMovesItAndReadingDoesNot) {
    vorn_name_t key{};
    const std::vector<std::pair<std::string, std::function<kmi_err()>>> changes = {
        {"a key created",
         [&] {
             KeymgrSession cli;
             return cli->keyCreate("pool", 4, "host", key);
         }},
        {"a description edited", [&] { return edit("\xc0\x00\x02\x07", "gateway"); }},
        {"the same edited again", [&] { return edit("\xc0\x00\x02\x07", "branch"); }},
        {"the key removed",
         [&] {
             KeymgrSession cli;
             return cli->entryRemove(key);
         }},
        {"a lock",
         [&] {
             KeymgrSession cli;
             return cli->lock();
         }},
        {"a login",
         [&] {
             KeymgrSession cli;
             return cli->login(0, "pw");
         }},
    };
    for (const auto& [what, change] : changes) {
        const std::string before = now_generation();
        ASSERT_EQ(change(), KMI_OK) << what;
        EXPECT_NE(now_generation(), before) << what;
    }
    // Listings judge and keep verdicts, a login while unlocked changes nothing served.
    const std::string before = now_generation();
    KeymgrSession cli;
    std::vector<kmi_engine_entry> engine;
    std::int64_t verdictsEnd = 0;
    ASSERT_EQ(cli->engineEntries(engine, verdictsEnd), KMI_OK);
    EXPECT_EQ(verdictsEnd, std::numeric_limits<std::int64_t>::max()); // no certificate
    std::vector<kmi_certificate> listed;
    ASSERT_EQ(cli->certList(listed), KMI_OK);
    ASSERT_EQ(cli->login(0, "pw"), KMI_OK);
    EXPECT_EQ(now_generation(), before);
    // A change refused changes nothing either.
    EXPECT_EQ(cli->entryRemove(key), KMI_ERR_NOT_FOUND);
    EXPECT_EQ(now_generation(), before);
}

TEST_F(Generation, AWaitAnswersAtOnceWhenItDiffersAndIsWokenByAChange) {
    const std::string known = now_generation();
    // Unchanged: answered when the time is up, with the same generation.
    const auto started = Clock::now();
    KeymgrSession cli;
    std::string answered;
    ASSERT_EQ(cli->engineWait(known, 1, answered), KMI_OK);
    EXPECT_EQ(answered, known);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(900));
    // Another generation is answered at once.
    ASSERT_EQ(cli->engineWait("another-1", 15, answered), KMI_OK);
    EXPECT_EQ(answered, known);
    // A wait under way ends with the change, long before its time.
    std::future<std::string> waited = std::async(std::launch::async, [&] {
        KeymgrSession waiter;
        std::string generation;
        EXPECT_EQ(waiter->engineWait(known, 15, generation), KMI_OK);
        return generation;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(edit("\xc0\x00\x02\x08", "new peer"), KMI_OK);
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the wait was not woken by the change";
    const std::string moved = waited.get();
    EXPECT_NE(moved, known);
    EXPECT_EQ(moved, now_generation());
    // Too long a generation is the caller's mistake.
    EXPECT_EQ(cli->engineWait(std::string(65, 'x'), 0, answered), KMI_ERR_INVALID);
}

// What changed since a generation: the entries touched, each once, as served now or gone;
// everything anew after a lock and a login, or for a generation of another run.
TEST_F(Generation, ChangesSinceAGenerationNameTheEntriesTouched) {
    KeymgrSession cli;
    const std::string known = now_generation();
    vorn_name_t first{};
    vorn_name_t second{};
    ASSERT_EQ(cli->keyCreate("pool", 4, "one", first), KMI_OK);
    ASSERT_EQ(cli->keyCreate("pool", 4, "two", second), KMI_OK);
    ASSERT_EQ(cli->entryRemove(second), KMI_OK);
    ASSERT_EQ(edit("\xc0\x00\x02\x09", "attributes alone, not served"), KMI_OK);
    std::string generation;
    bool whole = true;
    std::vector<kmi_engine_entry> changed;
    std::vector<vorn_name_t> gone;
    std::int64_t verdictsEnd = 0;
    ASSERT_EQ(cli->engineChanges(known, generation, whole, changed, gone, verdictsEnd), KMI_OK);
    EXPECT_FALSE(whole);
    EXPECT_EQ(generation, now_generation());
    ASSERT_EQ(changed.size(), 1U);
    EXPECT_TRUE(vorn::test::same_name(changed[0].name, first));
    EXPECT_EQ(changed[0].kind, KMI_KIND_KEY);
    EXPECT_EQ(changed[0].publicValue.size(), 32U);
    EXPECT_EQ(changed[0].description, "one");
    ASSERT_EQ(gone.size(), 2U); // the removed key, and the entry of attributes alone
    EXPECT_TRUE(vorn::test::same_name(gone[0], second));
    // Nothing since now.
    ASSERT_EQ(cli->engineChanges(generation, generation, whole, changed, gone, verdictsEnd),
              KMI_OK);
    EXPECT_FALSE(whole);
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(gone.empty());
    // A lock and a login change what may be served of everything.
    const std::string beforeLock = generation;
    ASSERT_EQ(cli->lock(), KMI_OK);
    EXPECT_EQ(cli->engineChanges(beforeLock, generation, whole, changed, gone, verdictsEnd),
              KMI_ERR_LOCKED);
    ASSERT_EQ(cli->login(0, "pw"), KMI_OK);
    ASSERT_EQ(cli->engineChanges(beforeLock, generation, whole, changed, gone, verdictsEnd),
              KMI_OK);
    EXPECT_TRUE(whole);
    for (const std::string& other : {std::string("0123456789abcdef-0"), std::string(),
                                     known.substr(0, known.find('-') + 1) + "999999"}) {
        ASSERT_EQ(cli->engineChanges(other, generation, whole, changed, gone, verdictsEnd), KMI_OK);
        EXPECT_TRUE(whole) << other;
    }
}

TEST_F(Generation, ARestartShowsAsANewGeneration) {
    const std::string before = now_generation();
    keymgrd().stop();
    ASSERT_TRUE(keymgrd().start());
    const std::string after = now_generation();
    EXPECT_NE(after, before);
    // A new run, not a count that happens to differ.
    EXPECT_NE(after.substr(0, after.find('-')), before.substr(0, before.find('-')));
}

// Waits are the packet service's asking: they never keep the key manager unlocked, and the
// idle lock wakes them.
class GenerationIdleLock : public vorn::test::ScratchRootTest {};

TEST_F(GenerationIdleLock, TheIdleLockMovesItAndWaitsAreNoUse) {
    vorn::test::Keymgrd keymgrd(socket_path(), root() + "/keymgr", {"--idle-lock", "2"});
    ASSERT_TRUE(keymgrd.start());
    KeymgrSession cli;
    ASSERT_EQ(cli->passwordSet(0, "pw", ""), KMI_OK);
    std::string known;
    ASSERT_EQ(cli->engineWait({}, 0, known), KMI_OK);
    // Each wait would count as use if it did: the lock would never come.
    std::string answered = known;
    const auto started = Clock::now();
    while (answered == known && Clock::now() - started < std::chrono::seconds(20)) {
        ASSERT_EQ(cli->engineWait(known, 1, answered), KMI_OK);
    }
    EXPECT_NE(answered, known) << "the idle lock did not move the generation";
    EXPECT_EQ(vorn::test::probe_keymgr().keys, KMK_STATE_LOCKED);
    std::vector<kmi_engine_entry> engine;
    EXPECT_EQ(cli->engineEntries(engine), KMI_ERR_LOCKED);
}

} // namespace
