// keymgrd under load and abuse: slow clients, many clients at once, the bound on open
// connections, kills in the middle of changes.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include "keymgr_database.h"

#include "keymgrd_fixture.h"
#include "tolvak32.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vorn::test::Keymgrd;
using vorn::test::KeymgrdTest;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int connect_raw(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

vorn_name_t record_of(std::uint8_t nsid, std::uint32_t node) {
    vorn_name_t record{};
    record.nsid = nsid;
    record.node.length = 4;
    std::memcpy(record.node.bytes, &node, 4);
    return record;
}

kmi_err edit(vorn_name_t record, const std::string& name, const std::string& value) {
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli cli(20, os);
    Xstring nameText(name.c_str());
    Xstring valueText(value.c_str());
    vorn_attrib attribute(VORN_ATTR_TEXT, nameText, valueText);
    vorn_attrib* pointer = &attribute;
    return cli.certEdit(record, &pointer);
}

kmi_err probe(kmk_state& keys) {
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli cli(20, os);
    kmi_state state = KMI_STATE_FAILED;
    return cli.probe(state, keys);
}

kmi_err login(const char* password) {
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli cli(20, os);
    return cli.login(0, password);
}

// What one Argon2id verification costs on this machine, now.
double one_verification() {
    EXPECT_GE(sodium_init(), 0);
    char hash[crypto_pwhash_STRBYTES];
    EXPECT_EQ(crypto_pwhash_str_alg(hash, "pw", 2, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                    crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                    crypto_pwhash_ALG_ARGON2ID13),
              0);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(crypto_pwhash_str_verify(hash, "pw", 2), 0);
    return seconds_since(start);
}

class KeymgrLoad : public KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli cli(20, os);
        ASSERT_EQ(cli.passwordSet(0, "secret", ""), KMI_OK);
    }
};

// A client sending one byte every 2 s holds only its own connection, and only for the
// one deadline of its request.
TEST_F(KeymgrLoad, ASlowClientHoldsOnlyItsOwnConnection) {
    int slow = connect_raw(keymgrd().socket_path());
    ASSERT_GE(slow, 0);
    std::atomic<bool> cut{false};
    std::atomic<double> cutAfter{0};
    std::thread dribble([&] {
        // A frame of 40 bytes, one byte at a time, for up to a minute.
        const std::string bytes = std::string("\x28\0\0\0\x02", 5) + std::string(35, 'x');
        Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < bytes.size() && seconds_since(start) < 60; ++i) {
            if (send(slow, &bytes[i], 1, MSG_NOSIGNAL) != 1) {
                break;
            }
            pollfd watched{slow, POLLIN, 0};
            if (poll(&watched, 1, 2000) > 0) {
                break; // answered (or closed) by the service
            }
        }
        cutAfter = seconds_since(start);
        cut = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const double hash = one_verification();
    for (int round = 0; round < 3; ++round) {
        kmk_state keys = KMK_STATE_NO_PASSWORD;
        Clock::time_point start = Clock::now();
        EXPECT_EQ(probe(keys), KMI_OK);
        EXPECT_LT(seconds_since(start), 1.0) << "probe while a client dribbles";
        start = Clock::now();
        EXPECT_EQ(login("secret"), KMI_OK);
        // The login costs one hash; generous against a loaded machine.
        EXPECT_LT(seconds_since(start), 3 * hash + 1.0) << "one hash costs " << hash << " s";
    }
    dribble.join();
    close(slow);
    ASSERT_TRUE(cut);
    EXPECT_LT(cutAfter, 14.0) << "the request's one deadline is 10 s";
    EXPECT_GT(cutAfter, 9.0) << "not cut before its deadline";
}

TEST_F(KeymgrLoad, HundredClientsLoggingInAndEditingAtOnceAllSucceed) {
    constexpr int kClients = 100;
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            kmi_err logged = login("secret");
            vorn_name_t record = record_of(1, static_cast<std::uint32_t>(i % 10));
            kmi_err first = edit(record, "A" + std::to_string(i), "first " + std::to_string(i));
            kmi_err second = edit(record, "B" + std::to_string(i), "second " + std::to_string(i));
            if (logged != KMI_OK || first != KMI_OK || second != KMI_OK) {
                std::lock_guard lock(mutex);
                failures.push_back(std::to_string(i) + ": " + std::to_string(logged) + " " +
                                   std::to_string(first) + " " + std::to_string(second));
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first " << failures.front();
    // Every edit is stored, and the state file says so after a restart.
    ASSERT_TRUE(keymgrd().stop());
    const std::string shown = keymgrd().show().output;
    for (int i = 0; i < kClients; ++i) {
        EXPECT_NE(shown.find("name=\"A" + std::to_string(i) + "\" value=\"first " +
                             std::to_string(i) + "\""),
                  std::string::npos)
            << i;
        EXPECT_NE(shown.find("name=\"B" + std::to_string(i) + "\" value=\"second " +
                             std::to_string(i) + "\""),
                  std::string::npos)
            << i;
    }
}

// A flood of wrong passwords: every client hears an answer, "refused" or "busy", before it
// gives up, however few the cores that verify them.
TEST_F(KeymgrLoad, AFloodOfWrongPasswordsIsAnsweredEveryOne) {
    constexpr int kClients = 300;
    std::mutex mutex;
    std::vector<std::string> unanswered;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            kmi_err result = login("wrong");
            if (result != KMI_ERR_REFUSED && result != KMI_ERR_BUSY) {
                std::lock_guard lock(mutex);
                unanswered.push_back(std::to_string(i) + ": " + std::to_string(result));
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_TRUE(unanswered.empty())
        << unanswered.size() << " unanswered, first " << unanswered.front();
    EXPECT_EQ(login("secret"), KMI_OK);
}

TEST_F(KeymgrLoad, BeyondTheBoundAClientIsToldAtOnce) {
    ASSERT_TRUE(keymgrd().stop());
    Keymgrd bounded(socket_path(), keymgrd().state_dir(), {"--connections", "2"});
    ASSERT_TRUE(bounded.start());
    // Two connections that send nothing; one answered at once was turned away while the
    // start's own check still held its place, so it is made again.
    int held[2] = {-1, -1};
    for (int& fd : held) {
        for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
            fd = connect_raw(socket_path());
            pollfd watched{fd, POLLIN, 0};
            if (fd >= 0 && poll(&watched, 1, 300) != 0) {
                close(fd);
                fd = -1;
            }
        }
        ASSERT_GE(fd, 0);
    }
    kmk_state keys = KMK_STATE_NO_PASSWORD;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(probe(keys), KMI_ERR_BUSY);
    EXPECT_LT(seconds_since(start), 1.0);
    close(held[0]);
    close(held[1]);
    // Once they are gone, the service answers again.
    kmi_err result = KMI_ERR_BUSY;
    for (int i = 0; i < 50 && result == KMI_ERR_BUSY; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        result = probe(keys);
    }
    EXPECT_EQ(result, KMI_OK);
    EXPECT_EQ(keys, KMK_STATE_LOCKED);
}

std::string name_text(const vorn_name_t& name) {
    return std::to_string(name.nsid) + "/" +
           std::string(reinterpret_cast<const char*>(name.node.bytes), name.node.length);
}

// What the clients were told is stored: edited entries (node, value) and created keys.
struct Confirmed {
    std::mutex mutex;
    std::set<std::uint32_t> edits;
    std::vector<vorn_name_t> keys;
};

// Entries added by edits, node from, from + 2, ..., until stop.
void add_entries(const std::atomic<bool>& stop, Confirmed& confirmed, std::uint32_t from) {
    for (std::uint32_t i = from; !stop; i += 2) {
        if (edit(record_of(1, i), "DESCRIPTION", std::to_string(i)) == KMI_OK) {
            std::lock_guard lock(confirmed.mutex);
            confirmed.edits.insert(i);
        }
    }
}

void create_keys(const std::atomic<bool>& stop, Confirmed& confirmed) {
    while (!stop) {
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli cli(20, os);
        vorn_name_t key{};
        if (cli.keyCreate("pool", 4, "created", key) == KMI_OK) {
            std::lock_guard lock(confirmed.mutex);
            confirmed.keys.push_back(key);
        }
    }
}

// Two clients add entries by edits and one creates keys, until stop.
std::vector<std::thread> start_writers(std::atomic<bool>& stop, Confirmed& confirmed,
                                       std::uint32_t first) {
    std::vector<std::thread> writers;
    writers.emplace_back(add_entries, std::cref(stop), std::ref(confirmed), first);
    writers.emplace_back(add_entries, std::cref(stop), std::ref(confirmed), first + 1);
    writers.emplace_back(create_keys, std::cref(stop), std::ref(confirmed));
    return writers;
}

// Killed at a few moments while clients add entries and keys, the key manager comes back
// with every entry it confirmed, nothing half-stored and a sound database.
TEST_F(KeymgrLoad, AKillDuringChangesLosesNoConfirmedChange) {
    std::minstd_rand random(std::random_device{}());
    Confirmed confirmed;
    for (std::uint32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(login("secret"), KMI_OK);
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers = start_writers(stop, confirmed, round * 100000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 500));
        keymgrd().kill_hard();
        stop = true;
        for (std::thread& writer : writers) {
            writer.join();
        }
        ASSERT_TRUE(keymgrd().start()) << "the store opens after the kill";
        EXPECT_EQ(vorn::test::integrity_of(keymgrd().state_dir()), "ok");
    }
    ASSERT_FALSE(confirmed.edits.empty());
    ASSERT_EQ(login("secret"), KMI_OK);
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli cli(20, os);
    std::vector<kmi_certificate> listed;
    ASSERT_EQ(cli.certList(listed), KMI_OK);
    std::map<std::string, const kmi_certificate*> byName;
    for (const kmi_certificate& entry : listed) {
        EXPECT_TRUE(entry.attributes.size() == 1 || entry.kind == KMI_KIND_KEY);
        for (const auto& [name, value] : entry.attributes) {
            EXPECT_NE(name, "DAMAGED") << value;
        }
        byName[name_text(entry.name)] = &entry;
    }
    const auto find = [&](const vorn_name_t& name) {
        auto found = byName.find(name_text(name));
        return found == byName.end() ? nullptr : found->second;
    };
    for (std::uint32_t i : confirmed.edits) {
        const kmi_certificate* entry = find(record_of(1, i));
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->attributes[0].second, std::to_string(i));
    }
    for (const vorn_name_t& key : confirmed.keys) {
        EXPECT_NE(find(key), nullptr);
    }
}

} // namespace
