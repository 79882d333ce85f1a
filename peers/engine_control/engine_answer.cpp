#include "engine_answer.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>

namespace vorn::engine {

namespace {

// No line the engine writes is near this long; a longer one is not its answer.
constexpr std::size_t kMaxLine = 512;
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kPublicKeyDigits = 64;

bool hex_digits(std::string_view text) {
    for (char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!digit) {
            return false;
        }
    }
    return true;
}

template <typename Number> bool number(std::string_view text, Number& into) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, into);
    return !text.empty() && error == std::errc() && stop == end;
}

// The lines of one answer as they arrive, each read in place in the locked buffer.
class AnswerParser {
public:
    explicit AnswerParser(std::vector<EnginePeer>& peers) : m_peers(peers) {}

    enum class Line { more, end, malformed };

    // One line without its '\n'. The private key's line, and every other this client has
    // no use for, is passed over: nothing of it is copied.
    Line take(std::string_view line) {
        if (line.empty()) {
            return m_errno.has_value() ? Line::end : Line::malformed;
        }
        if (line.size() > kMaxLine) {
            return Line::malformed;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return Line::malformed;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "public_key") {
            if (value.size() != kPublicKeyDigits || !hex_digits(value)) {
                return Line::malformed;
            }
            m_peers.push_back({std::string(value), 0, 0, 0});
            return Line::more;
        }
        if (key == "errno") {
            int code = 0;
            if (!number(value, code)) {
                return Line::malformed;
            }
            m_errno = code;
            return Line::more;
        }
        EnginePeer* peer = m_peers.empty() ? nullptr : &m_peers.back();
        bool read = true;
        if (key == "last_handshake_time_sec" && peer != nullptr) {
            read = number(value, peer->lastHandshake);
        } else if (key == "rx_bytes" && peer != nullptr) {
            read = number(value, peer->received);
        } else if (key == "tx_bytes" && peer != nullptr) {
            read = number(value, peer->sent);
        }
        return read ? Line::more : Line::malformed;
    }

    int error_number() const { return m_errno.value_or(-1); }

private:
    std::vector<EnginePeer>& m_peers;
    std::optional<int> m_errno; // the answer's last line, once read
};

using Clock = std::chrono::steady_clock;

int left_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

constexpr long kNoMemory = -2;

// Receives what has come into the end of pending (memory for secrets): the bytes
// received, 0 when the engine closed, -1 on an error or at the deadline, kNoMemory.
long receive_into(int fd, vorn::secure::SecretBytes& pending, Clock::time_point deadline) {
    const std::size_t had = pending.size();
    if (!pending.resize(had + kChunk)) {
        return kNoMemory;
    }
    long got = -1;
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, left_ms(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        got = ::recv(fd, pending.data() + had, kChunk, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    pending.resize(had + static_cast<std::size_t>(got > 0 ? got : 0)); // wipes what is unused
    return got;
}

} // namespace

bool read_engine_answer(int fd, int timeoutMs, std::vector<EnginePeer>& peers, std::string& why) {
    peers.clear();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    vorn::secure::SecretBytes pending;
    AnswerParser parser(peers);
    AnswerParser::Line last = AnswerParser::Line::more;
    while (last == AnswerParser::Line::more) {
        const long got = receive_into(fd, pending, deadline);
        if (got <= 0) {
            why = got == 0           ? "the engine closed its socket before its answer ended"
                  : got == kNoMemory ? "no memory for secrets to read the engine's answer in"
                                     : "the engine did not answer in time";
            peers.clear();
            return false;
        }
        // Every whole line, read where it lies; what is read moves out and is wiped.
        std::size_t start = 0;
        const std::string_view received = pending.view();
        for (std::size_t end = received.find('\n'); end != std::string_view::npos;
             end = received.find('\n', start)) {
            last = parser.take(received.substr(start, end - start));
            start = end + 1;
            if (last != AnswerParser::Line::more) {
                break;
            }
        }
        const std::size_t rest = pending.size() - start;
        std::memmove(pending.data(), pending.data() + start, rest);
        pending.resize(rest);
        if (last == AnswerParser::Line::more && rest > kMaxLine) {
            last = AnswerParser::Line::malformed;
        }
    }
    if (last == AnswerParser::Line::malformed) {
        why = "the engine's answer is not one this client reads";
        peers.clear();
        return false;
    }
    if (parser.error_number() != 0) {
        why = "the engine refused it (errno=" + std::to_string(parser.error_number()) + ")";
        peers.clear();
        return false;
    }
    return true;
}

} // namespace vorn::engine
