// Test helpers: the packet service's status the driver module answers from, the request-log
// driver, and a body
// run in a child process with a network namespace of its own (only lo, so nothing leaves
// the machine) and a private /etc/hosts in a mount namespace of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "namespaces.h"

namespace vorn::test {

// Writes a running packet service's status with these driver parameters where
// $VORN_PACKET_STATUS names it (the scratch root's).
void plant_packet_status(const std::vector<std::pair<std::string, long>>& parameters);
void write_file(const std::string& path, const std::string& text);

// The request-log driver (tests/support/request_log_driver.cpp): its directory, set up to log
// into <VORN_ROOT>/requests, whose request numbers recorded_requests() returns.
std::string use_recording_driver();
std::vector<int> recorded_requests();
int count_of(const std::vector<int>& requests, int request);

// Runs body in a forked child inside new network and mount namespaces with lo up and
// hostsText bind-mounted over /etc/hosts (its host path in hosts_path(), for rewriting).
NamespaceRun run_isolated(const std::string& hostsText, const std::function<void()>& body);
// The host path of the hosts file inside the running isolated body.
const std::string& hosts_path();

// A UDP listener on 127.0.0.1:514 (inside an isolated body).
class SyslogListener {
public:
    SyslogListener();
    SyslogListener(const SyslogListener&) = delete;
    SyslogListener& operator=(const SyslogListener&) = delete;
    ~SyslogListener();
    bool ready() const { return m_descriptor >= 0; }
    // The next datagram, or nothing after five seconds.
    std::optional<std::string> receive();

private:
    int m_descriptor = -1;
};

} // namespace vorn::test

// Runs an isolated body from a TEST, skipping with the reason when it cannot run.
#define VORN_RUN_ISOLATED(hosts, ...)                                                              \
    VORN_EXPECT_NAMESPACE_RUN(::vorn::test::run_isolated((hosts), (__VA_ARGS__)))
