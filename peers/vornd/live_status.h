// The status file kept fresh: vornd publishes what it knows whenever it knows it, and while
// one step takes long (thousands of peers' routes, a slow key manager) a thread of its own
// writes the last of it again every second, so that readers never take a busy vornd for a
// silent one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "vorn/packet_status.h"

namespace vorn::packet {

class LiveStatus {
public:
    explicit LiveStatus(std::string path);
    ~LiveStatus();
    LiveStatus(const LiveStatus&) = delete;
    LiveStatus& operator=(const LiveStatus&) = delete;

    // Writes status now and keeps it fresh from then on; why it could not be written.
    std::optional<std::string> publish(const PacketStatus& status);
    // vornd's last word: written once, never again.
    std::optional<std::string> publish_last(const PacketStatus& status);

private:
    std::optional<std::string> write(const PacketStatus& status);
    void keep_fresh();

    const std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<PacketStatus> m_last; // what the thread writes again; none after the last word
    std::chrono::steady_clock::time_point m_writtenAt = std::chrono::steady_clock::now();
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace vorn::packet
