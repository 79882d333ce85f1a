// The status file kept fresh: vornd publishes what it knows whenever it knows something
// new, and a thread of its own writes the last of it again with the time of now: every
// second while vornd is busy (thousands of peers' routes, a slow key manager), so that
// readers never take a busy vornd for a silent one, and every few seconds at rest, well
// within the 15 s after which readers take a status for a stopped vornd's. The text is
// made once per publish; writing it again only changes its time.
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
    // Busy (the default): written again every second; at rest, every few seconds.
    void set_busy(bool busy);

private:
    // The text of status kept from now on, written; fresh: written again from then on.
    std::optional<std::string> replace_text(const PacketStatus& status, bool fresh);
    // Under m_mutex: m_text with the time of now.
    std::optional<std::string> write();
    void keep_fresh();

    const std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_text;   // the last published, from its "written=" time on
    bool m_fresh = false; // m_text is written again; not after the last word
    bool m_busy = true;
    std::chrono::steady_clock::time_point m_writtenAt = std::chrono::steady_clock::now();
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace vorn::packet
