#include "views/terminal_reader.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "terminal_owner.h"
#include "views/terminal_screen.h"

namespace vorn::views {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone Escape is meant.
constexpr int kSequenceWaitMs = 50;

std::string s_pending; // bytes read but not yet decoded

// The first event of the pending bytes; false when they are only the start of one.
bool take_event(bool complete, TermEvent& event) {
    if (s_pending.empty()) {
        return false;
    }
    const Decoded decoded = decode_input(s_pending, complete);
    if (decoded.used == 0) {
        if (!complete) {
            return false;
        }
        s_pending.clear(); // cannot happen with complete set; never loop on it
    } else {
        s_pending.erase(0, decoded.used);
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
        char bytes[256];
        const ssize_t got = ::read(owner::input_fd(), bytes, sizeof bytes);
        if (got > 0) {
            s_pending.append(bytes, static_cast<std::size_t>(got));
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
