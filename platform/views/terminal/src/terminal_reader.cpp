#include "views/terminal_reader.h"

#include <cerrno>
#include <poll.h>
#include <string.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "secure/locked_memory.h"

#include "terminal_owner.h"
#include "views/terminal_screen.h"

namespace vorn::views {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone Escape is meant.
constexpr int kSequenceWaitMs = 50;
constexpr std::size_t kReadBytes = 256;

// Bytes read but not yet decoded: what is typed may be a password, so they are kept in
// memory for secrets, and the bytes a taken event leaves behind are wiped.
std::vector<char, secure::LockedAllocator<char>> s_pending;

void drop_pending(std::size_t count) {
    s_pending.erase(s_pending.begin(), s_pending.begin() + static_cast<std::ptrdiff_t>(count));
    ::explicit_bzero(s_pending.data() + s_pending.size(), count);
}

// The first event of the pending bytes; false when they are only the start of one.
bool take_event(bool complete, TermEvent& event) {
    if (s_pending.empty()) {
        return false;
    }
    const Decoded decoded =
        decode_input(std::string_view(s_pending.data(), s_pending.size()), complete);
    if (decoded.used == 0) {
        if (!complete) {
            return false;
        }
        drop_pending(s_pending.size()); // cannot happen with complete set; never loop on it
    } else {
        drop_pending(decoded.used);
    }
    event = decoded.event;
    return true;
}

enum class Filled { more, timeout, ended };

// Waits for bytes (or a wake-up from a signal) and appends what came.
Filled fill_pending() {
    pollfd watched[2] = {{owner::input_fd(), POLLIN, 0}, {owner::wake_fd(), POLLIN, 0}};
    const int ready = poll(watched, 2, s_pending.empty() ? -1 : kSequenceWaitMs);
    if (ready < 0) {
        return errno == EINTR ? Filled::more : Filled::ended;
    }
    if (ready == 0) {
        return Filled::timeout;
    }
    if (watched[0].revents & POLLIN) {
        // Read straight into the pending bytes: no copy of what is typed on the stack.
        const std::size_t before = s_pending.size();
        s_pending.resize(before + kReadBytes);
        const ssize_t got = ::read(owner::input_fd(), s_pending.data() + before, kReadBytes);
        s_pending.resize(before + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got > 0) {
            return Filled::more;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return Filled::more;
        }
        return Filled::ended; // end of input: the terminal hung up
    }
    if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        return Filled::ended;
    }
    return Filled::more; // the wake-up: the loop settles it
}

} // namespace

Input read_input(TermEvent& event) {
    while (TerminalScreen::is_open()) {
        if (take_event(false, event)) {
            return Input::event;
        }
        if (owner::settle_changes()) {
            return Input::redraw;
        }
        switch (fill_pending()) {
        case Filled::more:
            break;
        case Filled::timeout:
            if (take_event(true, event)) {
                return Input::event;
            }
            break;
        case Filled::ended:
            return Input::ended;
        }
    }
    return Input::ended;
}

} // namespace vorn::views
