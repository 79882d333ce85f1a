/*
 * Keeps one engine child per Engine: launch spawns it with its output piped through an EngineLog,
 * start polls the control socket until it answers, and stop escalates from SIGTERM to SIGKILL.
 * running reaps the child without blocking and clears m_pid and m_ready once it has ended; launch,
 * start, ready and stop all go through it.
 */
#include "engine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "command.h"

namespace vorn::packet {

namespace {

constexpr int kStartMs = 5000;
constexpr int kStopMs = 3000;
// The engine opens its socket within tens of milliseconds: looked for often, since every
// peer waits for it (a look is one failed connect).
constexpr int kStartStepMs = 2;
constexpr int kStopStepMs = 20;

void pause_step(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

Engine::Engine(std::string interfaceName, std::string program)
    : m_interface(std::move(interfaceName)), m_control(m_interface), m_program(std::move(program)) {
}

Engine::~Engine() {
    stop();
}

bool Engine::launch(std::string& why) {
    if (running()) {
        return true;
    }
    m_ready = false;
    std::vector<vorn::engine::EnginePeer> peers;
    std::string unanswered;
    // A control socket that answers before this service's child exists belongs to some other
    // engine on this interface.
    if (m_control.get_peers(peers, unanswered)) {
        why = "another engine already runs on interface " + m_interface;
        return false;
    }
    // Foreground, so that it stays this service's child; only its errors, in our log.
    m_log = std::make_unique<EngineLog>();
    m_pid = start_program({m_program, "-f", m_interface}, {"LOG_LEVEL=error"}, m_log->write_end());
    if (m_pid < 0) {
        why = "the engine could not be started: " + std::string(std::strerror(errno));
        m_log.reset();
        return false;
    }
    // Once the child holds the write end, forward closes this process's copy, so the reader thread
    // sees end of file when the engine exits.
    m_log->forward("vornd: engine: ");
    return true;
}

bool Engine::start(std::string& why) {
    if (ready()) {
        return true;
    }
    if (!running() && !launch(why)) {
        return false;
    }
    std::vector<vorn::engine::EnginePeer> peers;
    std::string unanswered;
    // At most 5000 / 2 = 2500 looks. The exit check comes first, so a program that dies at once is
    // reported without waiting out the whole budget.
    for (int waited = 0; waited < kStartMs; waited += kStartStepMs) {
        if (!running()) {
            why = "the engine (" + m_program + ") stopped at once: missing, or no TUN device " +
                  "could be made for " + m_interface;
            return false;
        }
        if (m_control.get_peers(peers, unanswered)) {
            m_ready = true;
            return true;
        }
        pause_step(kStartStepMs);
    }
    why = "the engine did not open its control socket in time: " + unanswered;
    stop();
    return false;
}

bool Engine::running() {
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    // 0 means the child is still alive. A reaped pid or an error both count as ended, and the reap
    // also collects the exit status.
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
        return true;
    }
    m_pid = -1;
    m_ready = false;
    return false;
}

void Engine::stop() {
    if (running()) {
        ::kill(m_pid, SIGTERM);
        for (int waited = 0; waited < kStopMs && running(); waited += kStopStepMs) {
            pause_step(kStopStepMs);
        }
    }
    // If it is still alive after 3000 / 20 = 150 checks, it gets SIGKILL, then a blocking wait
    // reaps it.
    if (running()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    m_ready = false;
    m_log.reset(); // the ended engine's last lines
}

bool Engine::set(const std::string& lines, std::string& why) const {
    return m_control.set(lines, why);
}

bool Engine::get(std::vector<vorn::engine::EnginePeer>& peers) const {
    std::string why;
    return m_control.get_peers(peers, why);
}

} // namespace vorn::packet
