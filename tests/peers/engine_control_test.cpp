// The client of the engine's control socket: the answer to "get" read into peers and
// counters without a byte of the engine's private key kept anywhere this process could
// later give it away (a returned text, a freed block of the heap); and the socket and the
// process behind it believed only when root's or this user's.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine_answer.h"
#include "scratch_root.h"
#include "secure/descriptor.h"
#include "secure/secret_bytes.h"
#include "vorn/engine_control.h"

namespace {

// The engine's private key as its answer writes it: in the program's constants, so that
// any copy of it on the heap is one the code under test made.
constexpr char kKeyHex[] = "6b65792d6865782d6e657665722d6b6570742d6279742d76726e642d30313233";
constexpr std::size_t kKeyDigits = sizeof kKeyHex - 1;
// Part of it is as telling: what a line split across reads would leave behind.
constexpr std::size_t kTellingDigits = 16;

std::atomic<bool> g_watching{false};
std::atomic<int> g_freedWithKey{0};

bool holds_part_of_key(const void* data, std::size_t size) {
    for (std::size_t at = 0; at + kTellingDigits <= kKeyDigits; at += kTellingDigits) {
        if (::memmem(data, size, kKeyHex + at, kTellingDigits) != nullptr) {
            return true;
        }
    }
    return false;
}

void watch_freed(void* data) {
    if (data != nullptr && g_watching.load() &&
        holds_part_of_key(data, ::malloc_usable_size(data))) {
        ++g_freedWithKey;
    }
}

} // namespace

// Every block the heap takes back is searched for the key while a test watches.
void* operator new(std::size_t size) {
    if (void* data = std::malloc(size == 0 ? 1 : size)) {
        return data;
    }
    throw std::bad_alloc();
}
void operator delete(void* data) noexcept {
    watch_freed(data);
    std::free(data);
}
void operator delete(void* data, std::size_t /*size*/) noexcept {
    watch_freed(data);
    std::free(data);
}

namespace {

using vorn::engine::EngineControl;
using vorn::engine::EnginePeer;
using vorn::secure::SecretBytes;

// An answer's text with the key in place of each "{key}", in memory the heap never sees.
SecretBytes with_key(const std::string& answer) {
    SecretBytes text;
    std::size_t at = 0;
    for (std::size_t key = answer.find("{key}"); key != std::string::npos;
         key = answer.find("{key}", at)) {
        text.append(answer.data() + at, key - at);
        text.append(kKeyHex, kKeyDigits);
        at = key + 5;
    }
    text.append(answer.data() + at, answer.size() - at);
    return text;
}

const std::string kPeerB(64, 'b');
const std::string kPeerC(64, 'c');

// An engine with two peers, one of them seen.
const std::string kTwoPeers = "public_key=" + kPeerB +
                              "\nendpoint=10.9.0.2:51820\nlast_handshake_time_sec=1765700000\n"
                              "last_handshake_time_nsec=5\nrx_bytes=1234\ntx_bytes=5678\n"
                              "persistent_keepalive_interval=0\nallowed_ip=10.9.0.2/32\n"
                              "public_key=" +
                              kPeerC + "\nlast_handshake_time_sec=0\nrx_bytes=0\ntx_bytes=92\n";
const std::vector<EnginePeer> kBothSeen{{kPeerB, 1765700000, 1234, 5678}, {kPeerC, 0, 0, 92}};

struct AnswerCase {
    const char* what;
    std::string answer; // as the engine writes it, "{key}" where its key goes
    std::size_t piece;  // bytes a write (0: all at once)
    bool closes;        // the engine closes its end once it has written
    bool accepted;      // read as a whole answer with errno=0
    std::vector<EnginePeer> peers;
    const char* whySays; // part of why, when refused
    int waitMs = 10000;  // for the whole answer: long enough on a loaded machine
};

const AnswerCase kAnswers[] = {
    {"the key first",
     "private_key={key}\nlisten_port=51820\nfwmark=51820\n" + kTwoPeers +
         "protocol_version=1\nerrno=0\n\n",
     0, true, true, kBothSeen, ""},
    {"the key after other settings",
     "listen_port=51820\nfwmark=51820\nprivate_key={key}\n" + kTwoPeers + "errno=0\n\n", 0, true,
     true, kBothSeen, ""},
    {"seven bytes a read", "private_key={key}\nlisten_port=51820\n" + kTwoPeers + "errno=0\n\n", 7,
     true, true, kBothSeen, ""},
    {"a byte a read", "private_key={key}\n" + kTwoPeers + "errno=0\n\n", 1, true, true, kBothSeen,
     ""},
    {"no peers", "private_key={key}\nlisten_port=51820\nerrno=0\n\n", 0, true, true, {}, ""},
    {"a line without '=' after the key",
     "private_key={key}\nnot a setting\n" + kTwoPeers + "errno=0\n\n",
     0,
     true,
     false,
     {},
     "not one this client reads"},
    {"a public key that is not 64 hex digits",
     "private_key={key}\npublic_key=" + std::string(63, 'b') + "\nerrno=0\n\n",
     0,
     true,
     false,
     {},
     "not one this client reads"},
    {"a counter that is not a number",
     "private_key={key}\n" + kTwoPeers + "rx_bytes=many\n" + "errno=0\n\n",
     0,
     true,
     false,
     {},
     "not one this client reads"},
    {"a line longer than any the engine writes",
     "private_key={key}\nallowed_ip=" + std::string(600, '1') + "\nerrno=0\n\n",
     0,
     true,
     false,
     {},
     "not one this client reads"},
    {"an error answer", "errno=22\n\n", 0, true, false, {}, "errno=22"},
    {"an error after the key and peers",
     "private_key={key}\n" + kTwoPeers + "errno=5\n\n",
     0,
     true,
     false,
     {},
     "errno=5"},
    {"no errno before the end",
     "private_key={key}\n" + kTwoPeers + "\n",
     0,
     true,
     false,
     {},
     "not one this client reads"},
    {"closed in the key's line",
     "listen_port=1\nprivate_key={key}",
     0,
     true,
     false,
     {},
     "closed its socket"},
    {"stopped after the key",
     "private_key={key}\nlisten_port=1\n",
     0,
     false,
     false,
     {},
     "did not answer in time",
     200},
};

bool same(const std::vector<EnginePeer>& seen, const std::vector<EnginePeer>& expected) {
    if (seen.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].publicKey != expected[i].publicKey ||
            seen[i].lastHandshake != expected[i].lastHandshake ||
            seen[i].received != expected[i].received || seen[i].sent != expected[i].sent) {
            return false;
        }
    }
    return true;
}

// Writes the answer into one end of a socket pair piece by piece, from a thread of its own.
class EngineEnd {
public:
    EngineEnd(const AnswerCase& answer, int fd) : m_answer(with_key(answer.answer)) {
        m_thread = std::thread([this, &answer, fd] {
            const std::size_t piece = answer.piece == 0 ? m_answer.size() : answer.piece;
            for (std::size_t at = 0; at < m_answer.size(); at += piece) {
                const std::size_t size = std::min(piece, m_answer.size() - at);
                if (::send(fd, m_answer.data() + at, size, MSG_NOSIGNAL) !=
                    static_cast<long>(size)) {
                    break;
                }
                if (answer.piece != 0) {
                    ::usleep(200);
                }
            }
            if (answer.closes) {
                ::shutdown(fd, SHUT_WR);
            }
        });
    }
    ~EngineEnd() { m_thread.join(); }
    EngineEnd(const EngineEnd&) = delete;
    EngineEnd& operator=(const EngineEnd&) = delete;

private:
    SecretBytes m_answer;
    std::thread m_thread;
};

TEST(EngineAnswer, PeersAndCountersComeThroughAndNothingOfTheKeyIsKept) {
    for (const AnswerCase& answer : kAnswers) {
        SCOPED_TRACE(answer.what);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        vorn::secure::Descriptor ours(ends[0]);
        vorn::secure::Descriptor engines(ends[1]);
        std::vector<EnginePeer> peers{{"left from before", 1, 2, 3}};
        std::string why;
        bool accepted = false;
        g_freedWithKey = 0;
        {
            EngineEnd engine(answer, engines.get());
            g_watching = true;
            accepted = vorn::engine::read_engine_answer(ours.get(), answer.waitMs, peers, why);
            g_watching = false;
        }
        EXPECT_EQ(accepted, answer.accepted) << why;
        EXPECT_TRUE(same(peers, answer.peers)) << peers.size() << " peers";
        EXPECT_NE(why.find(answer.whySays), std::string::npos) << why;
        EXPECT_EQ(g_freedWithKey.load(), 0) << "a freed block of the heap held the key";
        EXPECT_FALSE(holds_part_of_key(why.data(), why.size())) << why;
        for (const EnginePeer& peer : peers) {
            EXPECT_FALSE(holds_part_of_key(peer.publicKey.data(), peer.publicKey.size()));
        }
    }
}

// The watch sees a key where one is freed: its silence above means something.
TEST(EngineAnswer, TheHeapWatchSeesAFreedCopyOfTheKey) {
    g_freedWithKey = 0;
    g_watching = true;
    {
        const std::string copy(kKeyHex + 8, 24); // part of a line, as a split read leaves it
        EXPECT_EQ(copy.size(), 24U);
    }
    g_watching = false;
    EXPECT_EQ(g_freedWithKey.load(), 1);
}

// An engine on a socket in a directory of the test's: it takes one request at a time,
// keeps the last one and answers it.
class FakeEngine {
public:
    FakeEngine(const std::string& path, std::string answer) : m_answer(std::move(answer)) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_ready =
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 4) == 0;
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeEngine() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    bool ready() const { return m_ready; }
    int connections() const { return m_connections.load(); }
    // The last request in whole (the test's own key may be in it).
    std::string last_request() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_request;
    }

private:
    void serve() {
        while (!m_stop) {
            pollfd wait{m_listener, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0) {
                continue;
            }
            vorn::secure::Descriptor client(::accept(m_listener, nullptr, nullptr));
            if (client.get() < 0) {
                continue;
            }
            ++m_connections;
            std::string request;
            char chunk[256];
            while (request.size() < 2 || request.compare(request.size() - 2, 2, "\n\n") != 0) {
                const ssize_t got = ::recv(client.get(), chunk, sizeof chunk, 0);
                if (got <= 0) {
                    break;
                }
                request.append(chunk, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_request = request;
            }
            const SecretBytes answer = with_key(m_answer);
            ::send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    std::string m_answer;
    int m_listener = -1;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::string m_request;
    std::thread m_thread;
};

class EngineSocket : public ::testing::Test {
protected:
    void SetUp() override {
        m_directory = m_scratch.path() + "/wg";
        ASSERT_EQ(::mkdir(m_directory.c_str(), 0700), 0);
    }
    std::string socket_of(const char* interfaceName) const {
        return m_directory + "/" + interfaceName + ".sock";
    }

    vorn::test::ScratchDirectory m_scratch;
    std::string m_directory;
};

TEST_F(EngineSocket, TheEngineIsSetAndReadThroughItsOwnSocket) {
    FakeEngine engine(socket_of("vc0"), "private_key={key}\n" + kTwoPeers + "errno=0\n\n");
    ASSERT_TRUE(engine.ready());
    const EngineControl control("vc0", m_directory);
    EXPECT_EQ(control.socket_path(), socket_of("vc0"));

    std::vector<EnginePeer> peers;
    std::string why;
    EXPECT_TRUE(control.get_peers(peers, why)) << why;
    EXPECT_EQ(engine.last_request(), "get=1\n\n");
    EXPECT_TRUE(same(peers, kBothSeen));

    // The set's answer is read as any other: errno=0 and the end.
    EXPECT_TRUE(control.set("listen_port=51820\nfwmark=51820\n", why)) << why;
    EXPECT_EQ(engine.last_request(), "set=1\nlisten_port=51820\nfwmark=51820\n\n");

    SecretBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key.data()[i] = static_cast<unsigned char>(i * 8 + 1);
    }
    EXPECT_TRUE(control.set_private_key(key, why)) << why;
    EXPECT_EQ(engine.last_request(), "set=1\nprivate_key=0109111921293139414951596169717981"
                                     "899199a1a9b1b9c1c9d1d9e1e9f1f9\n\n");
    SecretBytes shortKey(31);
    EXPECT_FALSE(control.set_private_key(shortKey, why));
    EXPECT_EQ(engine.connections(), 3);
}

TEST_F(EngineSocket, AnErrorAnswerIsARefusalWithTheEnginesNumber) {
    FakeEngine engine(socket_of("vc0"), "errno=22\n\n");
    ASSERT_TRUE(engine.ready());
    std::string why;
    EXPECT_FALSE(EngineControl("vc0", m_directory).set("listen_port=1\n", why));
    EXPECT_NE(why.find("errno=22"), std::string::npos) << why;
}

// What is not root's or this user's is not spoken to: the engine is never asked.
TEST_F(EngineSocket, ASocketOthersCouldHavePutThereIsRefusedUnasked) {
    struct Planted {
        const char* what;
        bool needsRoot;
        std::function<void(const std::string& socket)> plant;
        const char* whySays;
    };
    const std::string directory = m_directory;
    const Planted planted[] = {
        {"a directory others can write", false,
         [&](const std::string&) { ::chmod(directory.c_str(), 0777); }, directory.c_str()},
        {"a directory its group can write", false,
         [&](const std::string&) { ::chmod(directory.c_str(), 0770); }, directory.c_str()},
        {"a sticky directory others can write, as /tmp", false,
         [&](const std::string&) { ::chmod(directory.c_str(), 01777); }, directory.c_str()},
        {"a socket of another user's", true,
         [](const std::string& socket) { ASSERT_EQ(::chown(socket.c_str(), 65534, 65534), 0); },
         "belongs to another user"},
        {"a link in the socket's place", false,
         [&](const std::string& socket) {
             ASSERT_EQ(::rename(socket.c_str(), (directory + "/real.sock").c_str()), 0);
             ASSERT_EQ(::symlink((directory + "/real.sock").c_str(), socket.c_str()), 0);
         },
         "is not a socket"},
    };
    for (const Planted& plant : planted) {
        SCOPED_TRACE(plant.what);
        if (plant.needsRoot && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a socket to another user\n",
                        plant.what);
            continue;
        }
        ::chmod(directory.c_str(), 0700);
        ::unlink(socket_of("vc0").c_str());
        ::unlink((directory + "/real.sock").c_str());
        FakeEngine engine(socket_of("vc0"), "private_key={key}\nerrno=0\n\n");
        ASSERT_TRUE(engine.ready());
        plant.plant(socket_of("vc0"));
        std::vector<EnginePeer> peers;
        std::string why;
        EXPECT_FALSE(EngineControl("vc0", directory).get_peers(peers, why));
        EXPECT_NE(why.find(plant.whySays), std::string::npos) << why;
        EXPECT_EQ(engine.connections(), 0);
    }
}

// The process behind the socket is another user's: the socket (root's) was bound before
// it took the other user's identity and listened.
TEST_F(EngineSocket, AnEngineProcessOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run a process as another user";
    }
    const std::string path = socket_of("vc0");
    vorn::secure::Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(listener.get(), 4) != 0) {
            ::_exit(1);
        }
        (void)::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char said = 0;
    const bool listening = ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
    std::vector<EnginePeer> peers;
    std::string why;
    const bool read = listening && EngineControl("vc0", m_directory).get_peers(peers, why);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ASSERT_TRUE(listening) << "the other user's process could not listen";
    EXPECT_FALSE(read);
    EXPECT_NE(why.find("another user's"), std::string::npos) << why;
}

TEST_F(EngineSocket, ANameThatIsNoInterfaceReachesNoSocket) {
    std::string why;
    for (const char* name : {"", "..", "../wg/vc0", "a b", "way-too-long-a-name"}) {
        EXPECT_FALSE(EngineControl(name, m_directory).set("listen_port=1\n", why)) << name;
        EXPECT_EQ(why, "not an interface name") << name;
    }
}

} // namespace
