#include "engine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command.h"
#include "secure/descriptor.h"

namespace vorn::packet {

namespace {

constexpr int kStartMs = 5000;
constexpr int kStopMs = 3000;
constexpr int kAnswerMs = 3000;
constexpr int kStepMs = 20;

bool send_all(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void pause_step() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
}

} // namespace

Engine::Engine(std::string interfaceName, std::string program)
    : m_interface(std::move(interfaceName)), m_program(std::move(program)) {}

Engine::~Engine() {
    stop();
}

std::string Engine::socket_path() const {
    return "/var/run/wireguard/" + m_interface + ".sock";
}

bool Engine::start(std::string& why) {
    if (running()) {
        return true;
    }
    std::string answer;
    if (exchange("get=1\n\n", answer)) {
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
    m_log->forward("vornd: engine: ");
    for (int waited = 0; waited < kStartMs; waited += kStepMs) {
        if (!running()) {
            why = "the engine (" + m_program + ") stopped at once: missing, or no TUN device " +
                  "could be made for " + m_interface;
            return false;
        }
        if (exchange("get=1\n\n", answer)) {
            return true;
        }
        pause_step();
    }
    why = "the engine did not open its control socket in time";
    stop();
    return false;
}

bool Engine::running() {
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
        return true;
    }
    m_pid = -1;
    return false;
}

void Engine::stop() {
    if (running()) {
        ::kill(m_pid, SIGTERM);
        for (int waited = 0; waited < kStopMs && running(); waited += kStepMs) {
            pause_step();
        }
    }
    if (running()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    m_log.reset(); // the ended engine's last lines
}

bool Engine::exchange(const std::string& request, std::string& answer) const {
    answer.clear();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path();
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    vorn::secure::Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !send_all(fd.get(), request)) {
        return false;
    }
    while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\n\n") != 0) {
        pollfd wait{fd.get(), POLLIN, 0};
        if (::poll(&wait, 1, kAnswerMs) <= 0) {
            return false;
        }
        char chunk[4096];
        ssize_t got = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (got <= 0) {
            return false;
        }
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

bool Engine::set(const std::string& lines, std::string& why) const {
    std::string answer;
    if (!exchange("set=1\n" + lines + "\n", answer)) {
        why = "the engine does not answer";
        return false;
    }
    if (answer.rfind("errno=0\n", 0) != 0) {
        why = "the engine refused the setting (" + answer.substr(0, answer.find('\n')) + ")";
        return false;
    }
    return true;
}

bool Engine::get(std::string& lines) const {
    if (!exchange("get=1\n\n", lines)) {
        return false;
    }
    return lines.find("errno=0\n") != std::string::npos;
}

} // namespace vorn::packet
