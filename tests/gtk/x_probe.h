// What a test sees of its X display through a connection of its own: the bells rung, and
// whether a program has taken every key and click sent to its window so far.
#pragma once

#include <functional>
#include <string>

#include <poll.h>

#include <gtest/gtest.h>

#include "program.h"

// After GoogleTest: Xlib's macros (None, Bool) would rewrite its names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace vorn::test {

// A connection to the display, closed with it; Xlib's errors (a window gone while the test
// asks about it) are the test's to judge, not a reason to end the test program.
class XConnection {
public:
    explicit XConnection(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XConnection() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return m_display; }

private:
    Display* m_display;
};

// Counts the bells rung on a display (XKB bell notifications), as a person hears them.
class BellCounter {
public:
    explicit BellCounter(const std::string& display) : m_x(display) {
        int opcode = 0;
        int error = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        Display* x = m_x.get();
        if (x && XkbQueryExtension(x, &opcode, &m_event, &error, &major, &minor)) {
            XkbSelectEvents(x, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
            XSync(x, False);
            m_ready = true;
        }
    }

    bool ready() const { return m_ready; }

    // The bells so far.
    int count() {
        Display* x = m_x.get();
        XSync(x, False);
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == m_event &&
                reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify) {
                ++m_bells;
            }
        }
        return m_bells;
    }

private:
    XConnection m_x;
    int m_event = 0;
    int m_bells = 0;
    bool m_ready = false;
};

// Whether a desktop program has taken all input sent to a window of its: the window is sent
// a _NET_WM_PING, which the desktop toolkit takes in turn with the keys and clicks before it
// and answers on the root window. Everything the program did with that input (a window
// shown, a bell, text set) reached the server before the answer.
class InputBarrier {
public:
    explicit InputBarrier(const std::string& display) : m_x(display) {
        Display* x = m_x.get();
        if (x) {
            m_protocols = XInternAtom(x, "WM_PROTOCOLS", False);
            m_ping = XInternAtom(x, "_NET_WM_PING", False);
            XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
            XSync(x, False);
        }
    }

    // True once the answer has come; false when it has not by the deadline, or as soon as
    // ended() says the program is gone (no answer will come then).
    bool taken(const std::string& window, int milliseconds, const std::function<bool()>& ended) {
        Display* x = m_x.get();
        if (!x || window.empty()) {
            return false;
        }
        const ::Window target = std::stoul(window);
        XEvent ping{};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = target;
        ping.xclient.message_type = m_protocols;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = static_cast<long>(m_ping);
        ping.xclient.data.l[1] = ++m_serial;
        ping.xclient.data.l[2] = static_cast<long>(target);
        XSendEvent(x, target, False, NoEventMask, &ping);
        XFlush(x);
        const long long deadline = now_ms() + milliseconds;
        while (now_ms() < deadline) {
            if (answered()) {
                return true;
            }
            if (ended()) {
                return false;
            }
            pollfd watched{ConnectionNumber(x), POLLIN, 0};
            ::poll(&watched, 1, 10);
        }
        return false;
    }

private:
    bool answered() {
        Display* x = m_x.get();
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == ClientMessage && event.xclient.message_type == m_protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == m_ping &&
                event.xclient.data.l[1] == m_serial) {
                return true;
            }
        }
        return false;
    }

    XConnection m_x;
    Atom m_protocols = 0;
    Atom m_ping = 0;
    long m_serial = 0;
};

} // namespace vorn::test
