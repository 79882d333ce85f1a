#include "live_status.h"

#include <chrono>
#include <ctime>

#include "replaced_file.h"
#include "secure/trusted_directory.h"
#include "vorn/packet_status_text.h"

namespace vorn::packet {

namespace {

constexpr auto kBusyEvery = std::chrono::milliseconds(1000);
constexpr auto kRestEvery = std::chrono::milliseconds(5000);

constexpr char kHead[] = "vorn-packet-status=1\nwritten=";

// The text after its time: what stays the same when it is written again.
std::string after_time(const std::string& text) {
    const std::size_t timeAt = text.rfind(kHead, 0) == 0 ? sizeof kHead - 1 : std::string::npos;
    const std::size_t end = timeAt == std::string::npos ? timeAt : text.find('\n', timeAt);
    return end == std::string::npos ? std::string() : text.substr(end);
}

} // namespace

LiveStatus::LiveStatus(std::string path)
    : m_path(std::move(path)), m_thread([this] { keep_fresh(); }) {}

LiveStatus::~LiveStatus() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// Under m_mutex. Readers believe the status (the settings tool, the driver): it is
// written only where nobody else can change it.
std::optional<std::string> LiveStatus::write() {
    if (auto why = vorn::secure::untrusted_directory_of(m_path)) {
        return *why + "; the status is not written there";
    }
    m_writtenAt = std::chrono::steady_clock::now();
    std::string text = kHead + std::to_string(static_cast<long long>(std::time(nullptr)));
    text += m_text;
    if (auto failed = replace_file(m_path, text)) {
        return "the status is not written: " + *failed;
    }
    return std::nullopt;
}

std::optional<std::string> LiveStatus::publish(const PacketStatus& status) {
    return replace_text(status, true);
}

std::optional<std::string> LiveStatus::publish_last(const PacketStatus& status) {
    return replace_text(status, false);
}

std::optional<std::string> LiveStatus::replace_text(const PacketStatus& status, bool fresh) {
    std::string text = after_time(packet_status_text(status, 0));
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_text = std::move(text);
    m_fresh = fresh;
    return write();
}

void LiveStatus::set_busy(bool busy) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = busy;
    }
    m_wake.notify_all();
}

void LiveStatus::keep_fresh() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_ending) {
        const auto due = m_writtenAt + (m_busy ? kBusyEvery : kRestEvery);
        const bool busy = m_busy;
        if (m_wake.wait_until(lock, due, [this, busy] { return m_ending || m_busy != busy; })) {
            continue;
        }
        // Written meanwhile: the next time counts from then.
        if (m_fresh &&
            std::chrono::steady_clock::now() >= m_writtenAt + (m_busy ? kBusyEvery : kRestEvery)) {
            // What went wrong is said by the next publish, on the service's own thread.
            (void)write();
        }
    }
}

} // namespace vorn::packet
