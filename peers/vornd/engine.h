// The packet engine: WireGuard in user space (wireguard-go) on a TUN device, one process
// per interface, started and stopped here and set up over its control socket
// (vorn/engine_control.h). The engine holds the keys and does every packet's cryptography;
// this service only tells it whom to talk to, and reads its peers without its key.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine_log.h"
#include "vorn/engine_control.h"

namespace vorn::packet {

class Engine {
public:
    Engine(std::string interfaceName, std::string program);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts the engine's process without waiting for it, so that other work goes on
    // while it sets up; false with why (the interface taken, the program not started).
    bool launch(std::string& why);
    // Starts the engine (unless launched) and waits until its control socket answers;
    // false with why (the program missing, no TUN device to be had, the interface taken).
    bool start(std::string& why);
    // Whether the engine this service started goes on; false once it has ended.
    bool running();
    // Running, and its control socket has answered.
    bool ready() { return running() && m_ready; }
    // SIGTERM, then SIGKILL when it goes on; nothing when it is not running.
    void stop();
    pid_t pid() const { return m_pid; }

    // One "set" exchange: the lines (each ending in '\n') without the leading "set=1"; false
    // with why when the engine refused them.
    bool set(const std::string& lines, std::string& why) const;
    // The engine's peers and their counters (its "get" answer, its own key left out); false
    // when it did not answer.
    bool get(std::vector<vorn::engine::EnginePeer>& peers) const;

    const std::string& interface_name() const { return m_interface; }

private:
    std::string m_interface;
    vorn::engine::EngineControl m_control;
    std::string m_program;
    pid_t m_pid = -1;
    bool m_ready = false;
    std::unique_ptr<EngineLog> m_log; // the running engine's output into our log
};

} // namespace vorn::packet
