#include "live_status.h"

#include <chrono>
#include <ctime>

#include "replaced_file.h"
#include "secure/trusted_directory.h"
#include "vorn/packet_status_text.h"

namespace vorn::packet {

namespace {

constexpr auto kFreshEvery = std::chrono::milliseconds(1000);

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
std::optional<std::string> LiveStatus::write(const PacketStatus& status) {
    if (auto why = vorn::secure::untrusted_directory_of(m_path)) {
        return *why + "; the status is not written there";
    }
    m_writtenAt = std::chrono::steady_clock::now();
    if (auto failed = replace_file(
            m_path, packet_status_text(status, static_cast<long long>(std::time(nullptr))))) {
        return "the status is not written: " + *failed;
    }
    return std::nullopt;
}

std::optional<std::string> LiveStatus::publish(const PacketStatus& status) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_last = status;
    return write(status);
}

std::optional<std::string> LiveStatus::publish_last(const PacketStatus& status) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_last.reset();
    return write(status);
}

void LiveStatus::keep_fresh() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_ending) {
        const auto due = m_writtenAt + kFreshEvery;
        if (m_wake.wait_until(lock, due, [this] { return m_ending; })) {
            break;
        }
        // Written meanwhile: the next second counts from then.
        if (m_last && std::chrono::steady_clock::now() >= m_writtenAt + kFreshEvery) {
            // What went wrong is said by the next publish, on the service's own thread.
            (void)write(*m_last);
        }
    }
}

} // namespace vorn::packet
