// A program a test starts and owns: started with its arguments and environment, waited for
// with a deadline, and killed (its own process id only) when the test lets it go.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn::test {

struct ChildSetup {
    std::vector<std::string> argv; // argv[0] is the program's path
    // Set in the child; an empty value takes the variable away.
    std::map<std::string, std::string> environment;
    // Files for standard output and error (replaced); empty: the test's own. "/dev/null"
    // silences them; the same file for both keeps them in one stream. Standard input is always
    // /dev/null: nothing waits on the test's.
    std::string output;
    std::string errors;
    // A descriptor the child keeps (the write end of an announce pipe, see AnnouncePipe).
    int keep = -1;
};

class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(const ChildSetup& setup) { start(setup); }
    ~ChildProcess() { kill_now(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (ending one still running first); false when it could not be.
    bool start(const ChildSetup& setup);

    pid_t pid() const { return m_pid; }
    // Whether it goes on; once it has ended, its exit status is kept for exit_status().
    bool running();
    // Its exit status once it has ended: the code it exited with, -1 for a signal.
    std::optional<int> exit_status() const { return m_status; }
    // Waits for it to end; its exit status, nothing when it goes on past the deadline.
    std::optional<int> wait(int milliseconds);
    // Sends the signal and waits; kills it when it goes on past the deadline.
    std::optional<int> stop(int signal, int milliseconds);
    // SIGKILL and reap, as at destruction.
    void kill_now();

private:
    bool reaped(int options);

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// A pipe on which a program announces that it is ready (Xvfb -displayfd N, dbus-daemon
// --print-address=N): the child keeps write_end(), the test reads the first line.
class AnnouncePipe {
public:
    AnnouncePipe();
    ~AnnouncePipe();
    AnnouncePipe(const AnnouncePipe&) = delete;
    AnnouncePipe& operator=(const AnnouncePipe&) = delete;

    int write_end() const { return m_ends[1]; }
    // The first line the program writes, without its end; empty when it writes none in
    // time (or ends first).
    std::string first_line(int milliseconds);

private:
    int m_ends[2] = {-1, -1};
};

} // namespace vorn::test
