// The engine's answers as the packet service and the key manager read them: whatever comes
// back on the engine's socket, the reader stays within what it received and hands back
// only whole peers (a 64-digit public key each), or nothing and why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "engine_answer.h"
#include "fuzz_check.h"

using vorn::engine::EnginePeer;

namespace {

// Reads the answer waiting on fd: whole peers, or none and why.
void read_and_check(int fd) {
    std::vector<EnginePeer> peers;
    std::string why;
    if (!vorn::engine::read_engine_answer(fd, 1000, peers, why)) {
        FUZZ_CHECK(peers.empty() && !why.empty());
        return;
    }
    for (const EnginePeer& peer : peers) {
        FUZZ_CHECK(peer.publicKey.size() == 64);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What a socket's buffer takes at once: the writer must not wait on the reader.
    constexpr std::size_t kAtOnce = 64 * 1024;
    int pair[2];
    if (size > kAtOnce || socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        return 0;
    }
    if (write(pair[0], data, size) == static_cast<ssize_t>(size)) {
        shutdown(pair[0], SHUT_WR);
        read_and_check(pair[1]);
    }
    close(pair[0]);
    close(pair[1]);
    return 0;
}
