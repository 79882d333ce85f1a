#include "views/terminal_screen.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <iterator>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "terminal_owner.h"

namespace vorn::views {

namespace {

// Any-event mouse tracking with SGR coordinates, and its undoing.
constexpr char kMouseOn[] = "\033[?1003h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1003l";

// Signals that end the program: the terminal is given back first, then they go on.
constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                 SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
// Signals the screen answers while it is open: a stop, a continue, a new size.
constexpr int kScreenSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kFatalCount = std::size(kFatalSignals);
constexpr std::size_t kScreenCount = std::size(kScreenSignals);

// Bytes prepared while the screen opens, for a signal handler to write as they are.
struct Sequence {
    char bytes[256] = {};
    std::size_t size = 0;

    void add(const char* text) {
        // Capabilities the terminal lacks come as null or as (char*)-1 from tigetstr.
        if (!text || text == reinterpret_cast<const char*>(-1)) {
            return;
        }
        const std::size_t length = std::strlen(text);
        if (size + length <= sizeof bytes) {
            std::memcpy(bytes + size, text, length);
            size += length;
        }
    }
};

struct Owner {
    SCREEN* screen = nullptr;
    std::FILE* output = nullptr;
    bool ownOutput = false; // opened /dev/tty ourselves
    int outputFd = -1;
    int holders = 0;
    termios shellMode{};   // the terminal as we found it
    termios programMode{}; // the terminal as the screen wants it
    Sequence giveBack;     // mouse off, plain attributes, cursor on, normal screen
    Sequence takeAgain;    // the alternate screen, mouse on
    int wake[2] = {-1, -1};
    struct sigaction previousFatal[kFatalCount] = {};
    struct sigaction previousScreen[kScreenCount] = {};
    bool exitHookSet = false;
};

Owner s_owner;
// The terminal is in the screen's mode (not given back); written by signal handlers.
volatile sig_atomic_t s_taken = 0;
volatile sig_atomic_t s_resized = 0;
volatile sig_atomic_t s_continued = 0;

// write(2) until all is written or the terminal refuses; async-signal-safe.
void write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, bytes, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return;
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
}

// The terminal back to the shell: only write and tcsetattr, so a handler may call it.
void give_back_now() {
    if (!s_taken) {
        return;
    }
    s_taken = 0;
    write_all(s_owner.outputFd, s_owner.giveBack.bytes, s_owner.giveBack.size);
    tcsetattr(STDIN_FILENO, TCSANOW, &s_owner.shellMode);
}

void take_again_now() {
    tcsetattr(STDIN_FILENO, TCSANOW, &s_owner.programMode);
    write_all(s_owner.outputFd, s_owner.takeAgain.bytes, s_owner.takeAgain.size);
    s_taken = 1;
}

void wake_reader() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(s_owner.wake[1], &byte, 1);
}

void on_fatal_signal(int signal) {
    give_back_now();
    // The signal goes on as if we had never caught it (the handler before ours, or the
    // default action); it is delivered once this handler returns.
    for (std::size_t i = 0; i < kFatalCount; ++i) {
        if (kFatalSignals[i] == signal) {
            sigaction(signal, &s_owner.previousFatal[i], nullptr);
        }
    }
    raise(signal);
}

void on_stop(int /*signal*/) {
    const int savedErrno = errno;
    give_back_now();
    // Stop the ordinary way; the process halts inside raise until it is continued.
    struct sigaction ours {};
    sigaction(SIGTSTP, nullptr, &ours);
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    errno = savedErrno;
}

void on_continue(int /*signal*/) {
    const int savedErrno = errno;
    // Whether we gave the terminal back or someone stopped us outright, the shell has had
    // it since: take it again whole.
    take_again_now();
    s_continued = 1;
    wake_reader();
    errno = savedErrno;
}

void on_resize(int /*signal*/) {
    s_resized = 1;
    wake_reader();
}

void catch_signals() {
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    for (std::size_t i = 0; i < kFatalCount; ++i) {
        sigaction(kFatalSignals[i], &fatal, &s_owner.previousFatal[i]);
    }
    void (*const handlers[kScreenCount])(int) = {on_stop, on_continue, on_resize};
    for (std::size_t i = 0; i < kScreenCount; ++i) {
        struct sigaction action {};
        action.sa_handler = handlers[i];
        action.sa_flags = SA_RESTART; // others' reads and writes go on undisturbed
        sigemptyset(&action.sa_mask);
        sigaction(kScreenSignals[i], &action, &s_owner.previousScreen[i]);
    }
}

void restore_signals() {
    for (std::size_t i = 0; i < kFatalCount; ++i) {
        sigaction(kFatalSignals[i], &s_owner.previousFatal[i], nullptr);
    }
    for (std::size_t i = 0; i < kScreenCount; ++i) {
        sigaction(kScreenSignals[i], &s_owner.previousScreen[i], nullptr);
    }
}

void close_wake_pipe() {
    for (int& fd : s_owner.wake) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void release_output() {
    if (s_owner.ownOutput && s_owner.output) {
        std::fclose(s_owner.output);
    }
    s_owner.output = nullptr;
    s_owner.ownOutput = false;
    s_owner.outputFd = -1;
}

// Gives the terminal back on the ordinary way out; safe to call more than once.
void give_back() {
    if (!s_owner.screen) {
        return;
    }
    // No handler of ours may run halfway through; what arrives meanwhile is delivered
    // afterwards, to the handlers that were there before.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    SCREEN* screen = s_owner.screen;
    s_owner.screen = nullptr;
    s_owner.holders = 0;
    s_taken = 0;
    std::fflush(s_owner.output);
    write_all(s_owner.outputFd, kMouseOff, sizeof kMouseOff - 1);
    set_term(screen);
    endwin();
    delscreen(screen);
    // endwin puts back the settings curses found; ours were taken before curses came.
    tcsetattr(STDIN_FILENO, TCSANOW, &s_owner.shellMode);
    restore_signals();
    close_wake_pipe();
    release_output();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void at_exit() {
    give_back();
}

bool take_output() {
    // Results may go to a file while the dialogs are drawn on the terminal.
    s_owner.output = stdout;
    s_owner.ownOutput = false;
    if (!isatty(STDOUT_FILENO)) {
        s_owner.output = std::fopen("/dev/tty", "we");
        if (!s_owner.output) {
            return false;
        }
        s_owner.ownOutput = true;
    }
    s_owner.outputFd = fileno(s_owner.output);
    return true;
}

// The terminal's own ways of leaving and entering the screen, copied for the handlers.
void prepare_sequences() {
    s_owner.giveBack = Sequence{};
    s_owner.giveBack.add(kMouseOff);
    s_owner.giveBack.add(tigetstr("sgr0"));
    s_owner.giveBack.add(tigetstr("cnorm"));
    s_owner.giveBack.add(tigetstr("rmcup"));
    s_owner.takeAgain = Sequence{};
    s_owner.takeAgain.add(tigetstr("smcup"));
    s_owner.takeAgain.add(kMouseOn);
}

// Characters one by one, no echo, Enter as it comes, Ctrl-C and Ctrl-Z still signals.
void set_program_mode() {
    termios mode{};
    tcgetattr(STDIN_FILENO, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    s_owner.programMode = mode;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void set_up_curses() {
    set_term(s_owner.screen);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE); // the reader takes the raw bytes, mouse reports included
    meta(stdscr, TRUE);
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    curs_set(0);
}

} // namespace

bool TerminalScreen::open() {
    if (s_owner.screen) {
        ++s_owner.holders;
        return true;
    }
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &s_owner.shellMode) != 0) {
        return false;
    }
    if (!take_output()) {
        return false;
    }
    if (pipe2(s_owner.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        release_output();
        return false;
    }
    // Wide-character curses writes what the locale's encoding holds; the C locale's ASCII
    // counts as UTF-8 here, as it does for the platform's text.
    if (const char* locale = std::setlocale(LC_CTYPE, "");
        locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    // Ours before the screen is made, so that curses leaves these signals to us.
    catch_signals();
    const char* type = std::getenv("TERM");
    s_owner.screen = newterm(type && *type ? type : "xterm", s_owner.output, stdin);
    if (!s_owner.screen) {
        restore_signals();
        close_wake_pipe();
        release_output();
        return false;
    }
    if (!s_owner.exitHookSet) {
        std::atexit(at_exit);
        s_owner.exitHookSet = true;
    }
    set_up_curses();
    prepare_sequences();
    set_program_mode();
    s_resized = 0;
    s_continued = 0;
    s_taken = 1;
    std::fflush(s_owner.output);
    write_all(s_owner.outputFd, kMouseOn, sizeof kMouseOn - 1);
    s_owner.holders = 1;
    return true;
}

void TerminalScreen::close() {
    if (s_owner.screen && --s_owner.holders <= 0) {
        give_back();
    }
}

bool TerminalScreen::is_open() {
    return s_owner.screen != nullptr;
}

namespace owner {

int input_fd() {
    return STDIN_FILENO;
}

int wake_fd() {
    return s_owner.wake[0];
}

bool settle_changes() {
    char drained[64];
    while (::read(s_owner.wake[0], drained, sizeof drained) > 0) {
    }
    const bool resized = s_resized != 0;
    const bool continued = s_continued != 0;
    s_resized = 0;
    s_continued = 0;
    if (!resized && !continued) {
        return false;
    }
    // The size may have changed while the process was stopped, too.
    winsize size{};
    if (ioctl(s_owner.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resize_term(size.ws_row, size.ws_col);
    }
    if (continued) {
        // Curses cannot know what the cursor looks like now: set it both ways, so that it
        // is hidden and curses knows it.
        curs_set(1);
        curs_set(0);
    }
    clearok(curscr, TRUE);
    return true;
}

} // namespace owner

} // namespace vorn::views
