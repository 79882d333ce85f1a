// A real X server (Xvfb) of the test's own, a key manager, and vornconfig on the desktop
// view, driven through XTest with xdotool as a person's keyboard and mouse would.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <thread>

#include "keymgrd_fixture.h"
#include "program.h"
#include "tolvak32.h"

// After GoogleTest: Xlib's macros (None, Bool) would rewrite its names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace vorn::test {

// Runs a program to its end with the test's environment; its standard output.
inline std::string run_tool(const std::vector<std::string>& arguments, int* status = nullptr) {
    const ProgramRun run = run_program(arguments);
    if (status) {
        *status = run.status;
    }
    return run.output;
}

// Counts the bells rung on a display (XKB bell notifications), as a person hears them.
class BellCounter {
public:
    explicit BellCounter(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        int opcode = 0;
        int error = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        if (m_display && XkbQueryExtension(m_display, &opcode, &m_event, &error, &major, &minor)) {
            XkbSelectEvents(m_display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
            XSync(m_display, False);
            m_ready = true;
        }
    }
    ~BellCounter() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    BellCounter(const BellCounter&) = delete;
    BellCounter& operator=(const BellCounter&) = delete;

    bool ready() const { return m_ready; }

    // The bells so far.
    int count() {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == m_event &&
                reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify) {
                ++m_bells;
            }
        }
        return m_bells;
    }

private:
    Display* m_display;
    int m_event = 0;
    int m_bells = 0;
    bool m_ready = false;
};

class DesktopTest : public KeymgrdTest {
protected:
    void SetUp() override {
        if (::access(GTK_VIEW_MODULE, R_OK) != 0) {
            GTEST_SKIP() << "the desktop view was not built (GTK 3 not found at configure time)";
        }
        for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"}) {
            if (::access(tool, X_OK) != 0) {
                GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh installs it)";
            }
        }
        // What the desktop starts on its own (a bus launched for the X session, the
        // accessibility bus) is this test's to end and reap, not left behind.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        start_x_server();
        if (m_display.empty()) {
            GTEST_SKIP() << "Xvfb could not be started here";
        }
        start_session_bus();
        KeymgrdTest::SetUp();
    }

    void TearDown() override {
        if (m_program > 0) {
            ::kill(m_program, SIGKILL);
            ::waitpid(m_program, nullptr, 0);
            m_program = -1;
        }
        if (m_bus > 0) {
            ::kill(m_bus, SIGTERM);
            ::waitpid(m_bus, nullptr, 0);
            m_bus = -1;
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
            m_server = -1;
        }
        KeymgrdTest::TearDown();
        reap_descendants();
    }

    const std::string& display() const { return m_display; }

    // Starts vornconfig on the desktop view; its standard output and error go to files.
    void start(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}) {
        std::vector<std::string> argv{VORNCONFIG};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_status = -1;
        m_program = ::fork();
        if (m_program == 0) {
            ::setenv("VORN_UI", "gtk", 1);
            ::setenv("VORN_QMDXSC32", QMDXSC32_PATH, 1);
            ::setenv("VORN_VIEW_PATH", GTK_VIEW_DIRECTORY, 1);
            // No accessibility bus unless a test asks for it: it is slow to start.
            ::setenv("GTK_A11Y", "none", 1);
            // Under LeakSanitizer: the desktop libraries' own caches are not our leaks.
            ::setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" GTK_LSAN_SUPPRESSIONS, 1);
            // An empty value takes the variable away.
            for (const auto& [name, value] : environment) {
                if (value.empty()) {
                    ::unsetenv(name.c_str());
                } else {
                    ::setenv(name.c_str(), value.c_str(), 1);
                }
            }
            const int out =
                ::open((root() + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err =
                ::open((root() + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::dup2(in, STDIN_FILENO);
            std::vector<char*> pointers;
            for (std::string& argument : argv) {
                pointers.push_back(argument.data());
            }
            pointers.push_back(nullptr);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
    }

    // The exit status of the run, -1 when it did not end within the time.
    int finish(int milliseconds = 20000) {
        const long long deadline = now_ms() + milliseconds;
        while (running()) {
            if (now_ms() > deadline) {
                ADD_FAILURE() << "vornconfig did not end; its errors:\n" << errors();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

    // Whether the run goes on; once it has ended, its exit status is kept for finish().
    bool running() {
        if (m_program <= 0) {
            return false;
        }
        int status = 0;
        if (::waitpid(m_program, &status, WNOHANG) != m_program) {
            return true;
        }
        m_program = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }

    // The running program's process, -1 when none runs.
    pid_t program_pid() const { return m_program; }

    std::string output() const { return read(root() + "/out.txt"); }
    std::string errors() const { return read(root() + "/err.txt"); }

    // xdotool on the test's display; its output.
    std::string xdo(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_tool(argv);
    }

    // The windows shown whose title is exactly name.
    std::vector<std::string> windows_named(const std::string& name) {
        std::istringstream ids(xdo({"search", "--onlyvisible", "--name", "^" + name + "$"}));
        std::vector<std::string> found;
        for (std::string id; ids >> id;) {
            found.push_back(id);
        }
        return found;
    }

    // Waits for a window with the title; its id, empty when none came in time.
    std::string wait_window(const std::string& name, int milliseconds = 15000) {
        const long long deadline = now_ms() + milliseconds;
        do {
            const std::vector<std::string> found = windows_named(name);
            if (!found.empty()) {
                // Settled: mapped and drawn before input is sent to it.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return found.back();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (now_ms() < deadline);
        return {};
    }

    bool wait_gone(const std::string& name, int milliseconds = 10000) {
        const long long deadline = now_ms() + milliseconds;
        do {
            if (windows_named(name).empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (now_ms() < deadline);
        return false;
    }

    // Focuses the window, then types and presses keys through XTest.
    void focus(const std::string& window) {
        xdo({"windowfocus", "--sync", window});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    void type(const std::string& text) {
        xdo({"type", "--delay", "20", text});
        settle();
    }
    void key(const std::string& name) {
        xdo({"key", name});
        settle();
    }
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    Geometry geometry(const std::string& window) {
        std::istringstream lines(xdo({"getwindowgeometry", "--shell", window}));
        std::map<std::string, int> values;
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find('=');
            if (at != std::string::npos && at + 1 < line.size()) {
                values[line.substr(0, at)] = std::atoi(line.c_str() + at + 1);
            }
        }
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }

    // The screen point of a client pixel of a dialog whose client area has the size given
    // (the desktop shows the model's pixels one to one at 96 dots per inch): the client
    // area is the bottom of the window, under its title bar, inside an even frame.
    static std::pair<int, int> client_point(const Geometry& window, int clientWidth,
                                            int clientHeight, int x, int y) {
        const int frame = (window.width - clientWidth) / 2;
        return {window.x + frame + x, window.y + window.height - frame - clientHeight + y};
    }

    void set_password(const char* password) {
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
        ASSERT_EQ(client.passwordSet(0, password, ""), KMI_OK);
    }

    kmi_err login(const char* password) {
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
        return client.login(0, password);
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A session bus of the test's own, on which the accessibility bus is started when a
    // program asks for it; false when there is none to be had.
    bool start_session_bus() {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) {
            return false;
        }
        int ready[2];
        if (::pipe(ready) != 0) {
            return false;
        }
        m_bus = ::fork();
        if (m_bus == 0) {
            ::close(ready[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string print = "--print-address=" + std::to_string(ready[1]);
            ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", print.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string address;
        read_until(ready[0], address, now_ms() + 20000,
                   [](const std::string& text) { return text.find('\n') != std::string::npos; });
        ::close(ready[0]);
        if (address.find('\n') == std::string::npos) {
            return false;
        }
        address.resize(address.find('\n'));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }

private:
    // Children left over (processes the desktop started, handed to this process when their
    // parents ended) go once their bus and display are gone; any still there are ended.
    static void reap_descendants() {
        const long long deadline = now_ms() + 3000;
        for (;;) {
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            const std::vector<pid_t> left = children();
            if (left.empty()) {
                return;
            }
            if (now_ms() > deadline) {
                for (pid_t child : left) {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, nullptr, 0);
                }
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static std::vector<pid_t> children() {
        std::vector<pid_t> found;
        const std::string self = std::to_string(::getpid());
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const std::string stat = read(entry.path().string() + "/stat");
            // pid (comm) state ppid ...: the comm may hold anything but the last ')'.
            const std::size_t close = stat.rfind(')');
            std::istringstream rest(close == std::string::npos ? "" : stat.substr(close + 1));
            std::string state;
            std::string parent;
            rest >> state >> parent;
            if (parent == self) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
            }
        }
        return found;
    }

    void start_x_server() {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        m_server = ::fork();
        if (m_server == 0) {
            ::close(ready[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                    "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string number;
        read_until(ready[0], number, now_ms() + 20000,
                   [](const std::string& text) { return text.find('\n') != std::string::npos; });
        ::close(ready[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
            number.pop_back();
        }
        if (number.empty()) {
            return;
        }
        m_display = ":" + number;
        ::setenv("DISPLAY", m_display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }

    pid_t m_server = -1;
    pid_t m_bus = -1;
    pid_t m_program = -1;
    int m_status = -1;
    std::string m_display;
};

} // namespace vorn::test
