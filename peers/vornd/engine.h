// The packet engine: WireGuard in user space (wireguard-go) on a TUN device, one process
// per interface, set up over its control socket. The engine holds the keys and does every
// packet's cryptography; this service only tells it whom to talk to.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

#include "engine_log.h"

namespace vorn::packet {

class Engine {
public:
    Engine(std::string interfaceName, std::string program);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts the engine and waits until its control socket answers; false with why (the
    // program missing, no TUN device to be had, the interface taken).
    bool start(std::string& why);
    // Whether the engine this service started goes on; false once it has ended.
    bool running();
    // SIGTERM, then SIGKILL when it goes on; nothing when it is not running.
    void stop();
    pid_t pid() const { return m_pid; }

    // One "set" exchange: the lines (each ending in '\n') without the leading "set=1"; false
    // with why when the engine refused them.
    bool set(const std::string& lines, std::string& why) const;
    // The engine's whole state as "key=value" lines (its "get" answer); false when it did not
    // answer.
    bool get(std::string& lines) const;

    const std::string& interface_name() const { return m_interface; }
    std::string socket_path() const;

private:
    bool exchange(const std::string& request, std::string& answer) const;

    std::string m_interface;
    std::string m_program;
    pid_t m_pid = -1;
    std::unique_ptr<EngineLog> m_log; // the running engine's output into our log
};

} // namespace vorn::packet
