/*
 * Asks vornd to let traffic to an IPv4 address go in clear by creating an empty file named after
 * the address in the request directory its status names, then waiting for vornd to remove it.
 * unblock_address checks the address spelling, reads the status, requires a running vornd, a
 * blocked row for the address and a request directory that passes the trust check, and only then
 * writes the request. It polls every 100 ms until the file is gone or the deadline passes,
 * withdraws a request still there, and otherwise reads the status again to judge the outcome from
 * its rows. The removal texts tell how to lift the block an entry's removal leaves.
 */
#include "address_unblock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "packet_view.h"
#include "secure/descriptor.h"
#include "secure/trusted_directory.h"

namespace vornconfig {

namespace {

using vorn::packet::PacketStatus;
using vorn::packet::PeerStatus;

// vornd takes requests once a poll; a little more for a step that takes long.
constexpr long kExtraSeconds = 3;
constexpr auto kLookEvery = std::chrono::milliseconds(100);

WorkflowResult failure(const std::string& line) {
    WorkflowResult result;
    result.status = Status::failed;
    result.lines.push_back(line);
    return result;
}

// Why the status is not a running vornd's, or "".
std::string not_running(const PacketStatus& status) {
    // Only a running service gives ""; an unreadable status names its first problem when it has
    // one.
    switch (status.service) {
    case PacketStatus::Service::absent:
        return "vornd is not running (it has written no status)";
    case PacketStatus::Service::stopped:
        return "vornd is not running (it has stopped)";
    case PacketStatus::Service::gone:
        return "vornd is not running (it ended without a last word)";
    case PacketStatus::Service::unreadable:
        return "the packet status is not believed (" +
               (status.problems.empty() ? std::string("it cannot be read")
                                        : shown_status_value(status.problems.front())) +
               ")";
    case PacketStatus::Service::stale:
        return "vornd is not running (its status is " + std::to_string(status.ageSeconds) +
               " s old)";
    case PacketStatus::Service::running:
        break;
    }
    return "";
}

// An address may have several rows; this returns the first with the given protection.
const PeerStatus* row_of(const PacketStatus& status, const std::string& address,
                         bool protectedNow) {
    for (const PeerStatus& peer : status.peers) {
        if (peer.address == address && peer.protectedNow == protectedNow) {
            return &peer;
        }
    }
    return nullptr;
}

// vorn_poll_seconds is believed only from 1 to 10; otherwise 2. A status saying 30 gives 2, so the
// wait below is 2 + 3 = 5 s.
long poll_seconds(const PacketStatus& status) {
    for (const auto& [name, value] : status.parameters) {
        if (name == "vorn_poll_seconds" && value > 0 && value <= 10) {
            return value;
        }
    }
    return 2;
}

// lstat looks at the name itself, not a link's target; any failure other than ENOENT counts as
// still there, so only a clear absence ends the wait early.
bool present(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// What vornd made of a request it took, from the status it wrote before taking it.
WorkflowResult outcome(const std::string& address, const PacketStatus& status) {
    // The status read after the request was taken decides: a blocked row still there is a refusal,
    // a protected row means nothing goes in clear, and neither row means done.
    if (const PeerStatus* still = row_of(status, address, false)) {
        return failure("vornd did not unblock " + address +
                       (still->reason.empty() ? std::string() : ": " + still->reason) +
                       " (its log says why)");
    }
    if (row_of(status, address, true) != nullptr) {
        return failure(address + " is protected now; nothing goes in clear");
    }
    WorkflowResult result;
    result.status = Status::done;
    result.summary = "Unblocked " + address + ": traffic to " + address + " now goes in clear.";
    return result;
}

} // namespace

// The text must parse and be exactly the spelling inet_ntop writes back for it, so each address
// has one accepted form.
bool unblock_address_text(const std::string& text) {
    in_addr address{};
    char again[INET_ADDRSTRLEN];
    return inet_pton(AF_INET, text.c_str(), &address) == 1 &&
           inet_ntop(AF_INET, &address, again, sizeof again) != nullptr && text == again;
}

std::vector<PeerStatus> blocked_addresses(const PacketStatus& status) {
    std::vector<PeerStatus> blocked;
    for (const PeerStatus& peer : status.peers) {
        // Keeps an unprotected row only when it is the first such row of its address, so an
        // address listed twice shows once.
        if (!peer.protectedNow && row_of(status, peer.address, false) == &peer) {
            blocked.push_back(peer);
        }
    }
    return blocked;
}

WorkflowResult unblock_address(const std::string& address, const PacketStatusReader& read) {
    if (!unblock_address_text(address)) {
        return failure("not an IPv4 address: " + address);
    }
    const PacketStatus status = read();
    if (const std::string why = not_running(status); !why.empty()) {
        return failure(why + "; nothing was unblocked");
    }
    if (row_of(status, address, false) == nullptr) {
        // No blocked row: the message tells a protected address from one that is not listed at
        // all.
        return failure(address + (row_of(status, address, true) ? " is protected" : " is not") +
                       " blocked; nothing to unblock");
    }
    const std::string& directory = status.unblockDirectory;
    if (directory.empty()) {
        return failure("this vornd takes no unblock requests; nothing was unblocked");
    }
    // The request goes only where nobody but root (or this user) can plant anything.
    if (auto why = vorn::secure::untrusted_directory(directory)) {
        return failure(*why + "; no unblock request is written there");
    }
    const std::string request = directory + "/" + address;
    // O_EXCL refuses a file already there, and O_NOFOLLOW refuses a symbolic link at that name, so
    // no existing file or link target is opened.
    vorn::secure::Descriptor written(
        ::open(request.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (written.get() < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS) {
            return failure("no permission to ask vornd to unblock " + address + ": " + directory +
                           " is root's (run vornconfig unblock as root)");
        }
        if (error == EEXIST) {
            return failure(request + " is there already (a request vornd has not taken, or "
                                     "something else); nothing was unblocked");
        }
        return failure(request + ": " + std::strerror(error) + "; nothing was unblocked");
    }
    // The request carries nothing but its name; closing it before waiting leaves vornd an empty,
    // finished file.
    written.close();
    const long patience = poll_seconds(status) + kExtraSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(patience);
    while (present(request) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kLookEvery);
    }
    // Not taken: withdrawn, so that nothing opens later by surprise. Taken meanwhile when
    // it is gone already.
    if (present(request) && ::unlink(request.c_str()) == 0) {
        return failure("vornd did not take the request within " + std::to_string(patience) +
                       " s; it was withdrawn and nothing was unblocked");
    }
    // The file is gone, taken by vornd, so a fresh status tells what came of it.
    return outcome(address, read());
}

WorkflowResult unblock_address(const std::string& address) {
    const std::string path = vorn::packet::packet_status_path();
    return unblock_address(address, [&path] { return vorn::packet::read_packet_status(path); });
}

std::string removal_consequence(const vorn_name_t& name, UnblockWay way) {
    const std::string text = entry_name_text(name);
    // Address-namespace names hold the address after the first ':'; other namespaces give "" and
    // so the general wording.
    const std::string address =
        name.nsid == KMI_NSID_ADDRESS ? text.substr(text.find(':') + 1) : "";
    const bool known = !address.empty() && unblock_address_text(address);
    if (way == UnblockWay::menu) {
        return (known ? "traffic to " + address
                      : std::string("the address vornd guarded for it, if any,")) +
               " stays blocked until you unblock it (choice s)";
    }
    if (known) {
        return "traffic to " + address + " stays blocked until you run vornconfig unblock " +
               address;
    }
    return "the address vornd guarded for it, if any, stays blocked until you run vornconfig "
           "unblock A.B.C.D";
}

std::string removal_sentence(const vorn_name_t& name, UnblockWay way) {
    std::string sentence = removal_consequence(name, way) + ".";
    // Every text removal_consequence returns starts with a lowercase letter ("traffic" or "the"),
    // so shifting it by 'A' - 'a' makes the capital.
    sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    return sentence;
}

} // namespace vornconfig
