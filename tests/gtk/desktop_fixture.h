// A real X server (Xvfb) of the test's own, a session bus, a key manager, and vornconfig on
// the desktop view, driven through XTest with xdotool as a person's keyboard and mouse
// would. Every wait is on a state: a window shown or gone, the program's input taken, the
// program ended, what a screen reader reads.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/prctl.h>

#include "child_process.h"
#include "keymgrd_fixture.h"
#include "program.h"
#include "tolvak32.h"
#include "wait_until.h"
#include "x_probe.h"

namespace vorn::test {

// Runs a program to its end with the test's environment; its standard output.
inline std::string run_tool(const std::vector<std::string>& arguments, int* status = nullptr) {
    const ProgramRun run = run_program(arguments);
    if (status) {
        *status = run.status;
    }
    return run.output;
}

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
        m_barrier = std::make_unique<InputBarrier>(m_display);
        start_session_bus();
        KeymgrdTest::SetUp();
    }

    void TearDown() override {
        m_program.kill_now();
        if (m_bus.pid() > 0) {
            m_bus.stop(SIGTERM, kProgramWaitMs);
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        m_barrier.reset();
        m_server.stop(SIGTERM, kProgramWaitMs);
        KeymgrdTest::TearDown();
        reap_descendants();
    }

    const std::string& display() const { return m_display; }
    bool has_session_bus() { return m_bus.running(); }

    // Starts vornconfig on the desktop view; its standard output and error go to files. An
    // empty value in environment takes the variable away.
    void start(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}) {
        ChildSetup setup;
        setup.argv = {VORNCONFIG};
        setup.argv.insert(setup.argv.end(), arguments.begin(), arguments.end());
        setup.environment = {
            {"VORN_UI", "gtk"},
            {"VORN_QMDXSC32", QMDXSC32_PATH},
            {"VORN_VIEW_PATH", GTK_VIEW_DIRECTORY},
            // No accessibility bus unless a test asks for it: it is slow to start.
            {"GTK_A11Y", "none"},
            // Under LeakSanitizer: the desktop libraries' own caches are not our leaks.
            {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" GTK_LSAN_SUPPRESSIONS},
        };
        // The person's home is drive C's folder, where the file dialog then opens, unless the
        // test names another.
        std::filesystem::create_directories(root() + "/drive_c");
        setup.environment["HOME"] = root() + "/drive_c";
        for (const auto& [name, value] : environment) {
            setup.environment[name] = value;
        }
        setup.output = root() + "/out.txt";
        setup.errors = root() + "/err.txt";
        ASSERT_TRUE(m_program.start(setup)) << "cannot start " << VORNCONFIG;
    }

    // The exit status of the run, -1 when it did not end within the time.
    int finish(int milliseconds = kProgramWaitMs) {
        if (const std::optional<int> status = m_program.wait(milliseconds)) {
            return *status;
        }
        ADD_FAILURE() << "vornconfig did not end; its errors:\n" << errors();
        return -1;
    }

    // Whether the run goes on.
    bool running() { return m_program.running(); }

    // The running program's process, -1 when none runs.
    pid_t program_pid() const { return m_program.pid(); }

    std::string output() const { return read(root() + "/out.txt"); }
    std::string errors() const { return read(root() + "/err.txt"); }

    // xdotool on the test's display; its output.
    static std::string xdo(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_tool(argv);
    }

    // The windows shown whose title is exactly name.
    static std::vector<std::string> windows_named(const std::string& name) {
        std::istringstream ids(xdo({"search", "--onlyvisible", "--name", "^" + name + "$"}));
        std::vector<std::string> found;
        for (std::string id; ids >> id;) {
            found.push_back(id);
        }
        return found;
    }

    // The ids of the windows shown, whatever their title (a menu's too).
    static std::string windows_shown() { return xdo({"search", "--onlyvisible", "--name", "."}); }

    // Waits for a window with the title; its id, empty when none came in time.
    static std::string wait_window(const std::string& name) {
        std::vector<std::string> found;
        wait_until([&] { return !(found = windows_named(name)).empty(); },
                   "a window \"" + name + "\"");
        return found.empty() ? std::string() : found.back();
    }

    // Waits for the window with the title (a dialog that opens, a program's first window):
    // its id in window. Fails, with what the program said on standard error, when none came.
    ::testing::AssertionResult shows(const std::string& title, std::string& window) const {
        window = wait_window(title);
        if (window.empty()) {
            return ::testing::AssertionFailure() << "no window \"" << title << "\" came; errors:\n"
                                                 << errors();
        }
        return ::testing::AssertionSuccess();
    }

    // The same, then focuses it, as a person turns to a dialog that opened.
    ::testing::AssertionResult focus_on(const std::string& title, std::string& window) const {
        ::testing::AssertionResult shown = shows(title, window);
        if (shown) {
            focus(window);
        }
        return shown;
    }

    static ::testing::AssertionResult wait_gone(const std::string& name) {
        return wait_until([&] { return windows_named(name).empty(); },
                          "the window \"" + name + "\" to go");
    }

    // Returns once vornconfig has taken every key and click sent before (what they do
    // has then reached the X server); fails when it does not answer, or has ended.
    ::testing::AssertionResult input_taken(const std::string& window) {
        if (m_barrier->taken(window, kStateWaitMs, [this] { return !running(); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "vornconfig " << (running() ? "did not answer" : "ended") << " while window "
               << window << " was to take its input";
    }

    // Focuses the window, then types and presses keys through XTest. The desktop takes
    // them in order: a test waits on what they do, not for a while.
    static void focus(const std::string& window) { xdo({"windowfocus", "--sync", window}); }
    static void type(const std::string& text) { xdo({"type", "--delay", "20", text}); }
    static void key(const std::string& name) { xdo({"key", name}); }

    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    static Geometry geometry(const std::string& window) {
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

    // Whether python3 with AT-SPI is here to read windows as a screen reader does.
    static bool atspi_available() {
        int status = -1;
        run_tool({"/usr/bin/python3", "-c",
                  "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"},
                 &status);
        return status == 0;
    }

    // atspi_window.py on vornconfig's window with that title: its output and exit status.
    static std::pair<std::string, int> atspi(const std::string& title,
                                             const std::vector<std::string>& command) {
        std::vector<std::string> argv{"/usr/bin/python3", ATSPI_WINDOW, "vornconfig", title};
        argv.insert(argv.end(), command.begin(), command.end());
        int status = -1;
        std::string out = run_tool(argv, &status);
        return {out, status};
    }

    // Types a path into the chooser: its location field opens on the first character and
    // takes the rest once open.
    // A character the keyboard map lacks (a letter with an accent) is typed through a key
    // xdotool maps only for the moment: it gets the time to be read before the map changes
    // back, or the field loses it.
    void type_path(const std::string& chooser, const std::string& path) {
        type(path.substr(0, 1));
        ASSERT_TRUE(input_taken(chooser)) << "the location field did not open";
        const bool plain = std::all_of(path.begin(), path.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        xdo({"type", "--delay", plain ? "20" : "120", path.substr(1)});
    }

    // Waits until the chooser (vornconfig started with GTK_A11Y=atk) lists a file: it reads
    // its folder in the background. Its name cells have no accessible name; a file's row
    // shows its size.
    static ::testing::AssertionResult lists_a_file() {
        if (atspi("Open", {"shows", " bytes|"}).second == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the chooser lists no file; it reads:\n"
                                             << atspi("Open", {"read"}).first;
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

private:
    // A quiet program that says on the pipe when it is ready.
    static ChildSetup announcing(std::vector<std::string> argv, const AnnouncePipe& ready) {
        ChildSetup setup;
        setup.argv = std::move(argv);
        setup.output = "/dev/null";
        setup.errors = "/dev/null";
        setup.keep = ready.write_end();
        return setup;
    }

    // A session bus of the test's own, on which the accessibility bus is started when a
    // program asks for it; none where dbus-daemon is not installed.
    void start_session_bus() {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) {
            return;
        }
        AnnouncePipe address;
        m_bus.start(announcing({"/usr/bin/dbus-daemon", "--session", "--nofork",
                                "--print-address=" + std::to_string(address.write_end())},
                               address));
        const std::string said = address.first_line(kProgramWaitMs);
        if (said.empty()) {
            m_bus.kill_now();
            return;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", said.c_str(), 1);
    }

    void start_x_server() {
        AnnouncePipe number;
        m_server.start(
            announcing({"/usr/bin/Xvfb", "-displayfd", std::to_string(number.write_end()),
                        "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                       number));
        const std::string said = number.first_line(kProgramWaitMs);
        if (said.empty()) {
            m_server.kill_now();
            return;
        }
        m_display = ":" + said;
        ::setenv("DISPLAY", m_display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }

    // Children left over (processes the desktop started, handed to this process when their
    // parents ended) go once their bus and display are gone; any still there are ended.
    static void reap_descendants() {
        const bool gone = wait_until(
            [] {
                while (::waitpid(-1, nullptr, WNOHANG) > 0) {
                }
                return children().empty();
            },
            "the desktop's own processes to end", 3000);
        if (!gone) {
            for (pid_t child : children()) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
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

    ChildProcess m_server;
    ChildProcess m_bus;
    ChildProcess m_program;
    std::unique_ptr<InputBarrier> m_barrier;
    std::string m_display;
};

// A desktop test that also reads windows through AT-SPI, as a screen reader does; skips,
// saying why, where that cannot be had.
class AccessibleDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!atspi_available()) {
            GTEST_SKIP() << "python3 with AT-SPI (Debian gir1.2-atspi-2.0, python3-gi) is missing";
        }
        if (!has_session_bus()) {
            GTEST_SKIP() << "no session bus could be started (Debian dbus)";
        }
    }
};

} // namespace vorn::test
