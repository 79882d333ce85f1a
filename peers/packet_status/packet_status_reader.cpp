/*
 * Reads the status file vornd writes into a PacketStatus. read_file opens it through TrustedFile,
 * caps its size and hands the text to read_text, which checks the version line, feeds each
 * key=value line to read_line into a Reading, and derives the service from the stop mark and the
 * age of the written time. read_packet_status then checks the writer's lock for a running or stale
 * status, marking it gone or unreadable, and passes every status not running through
 * read_as_not_running. Damaged lines are skipped and named in problems, while a failure of the
 * file itself gives a status with one problem.
 */
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "secure/trusted_file.h"
#include "status_writer.h"
#include "vorn/packet_status.h"
#include "vorn/packet_status_text.h"
#include "vorn/status_escape.h"
#include "vorn/status_liveness.h"

namespace vorn::packet {

namespace {

using Service = PacketStatus::Service;

// A hundred thousand peers' lines.
constexpr off_t kLargestStatus = 16 << 20;

bool parse_signed(const std::string& text, long long& number) {
    // The first-character test rejects a leading space or '+', both of which strtoll would accept.
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9'))) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    number = std::strtoll(text.c_str(), &end, 10);
    // errno catches overflow, and *end catches trailing text or a lone "-" with no digits after
    // it.
    return errno == 0 && *end == '\0';
}

bool parse_count(const std::string& text, unsigned long long& number) {
    // With no sign allowed, "-1" fails here instead of wrapping to a huge value in strtoull.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    number = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// A space-separated line's fields, unescaped; false when one is damaged.
bool split_fields(const std::string& text, std::vector<std::string>& fields) {
    fields.clear();
    std::istringstream in(text);
    // Each field is unescaped with field set, so a "-" field reads back as empty.
    for (std::string field; std::getline(in, field, ' ');) {
        fields.emplace_back();
        if (!unescape_value(field, fields.back(), true)) {
            return false;
        }
    }
    return true;
}

// Six fields in older files; the reason, the description and the answer mark after them,
// and whatever a later vornd adds after those.
bool read_peer(const std::string& text, PeerStatus& peer) {
    std::vector<std::string> fields;
    if (!split_fields(text, fields) || fields.size() < 6 ||
        (fields[2] != "protected" && fields[2] != "blocked")) {
        return false;
    }
    peer.name = fields[0];
    peer.address = fields[1];
    peer.protectedNow = fields[2] == "protected";
    peer.reason = fields.size() > 6 ? fields[6] : "";
    peer.description = fields.size() > 7 ? fields[7] : "";
    // The mark counts only for a protected peer, as the writer only sets it for one.
    peer.noAnswer = peer.protectedNow && fields.size() > 8 && fields[8] == "no-answer";
    // peer's text fields are already assigned, but read_line keeps the peer only when this returns
    // true.
    return parse_signed(fields[3], peer.lastHandshake) && parse_count(fields[4], peer.received) &&
           parse_count(fields[5], peer.sent);
}

bool read_parameter(const std::string& text, std::pair<std::string, long>& parameter) {
    std::vector<std::string> fields;
    long long value = 0;
    if (!split_fields(text, fields) || fields.size() != 2 || !parse_signed(fields[1], value) ||
        static_cast<long>(value) != value) {
        return false;
    }
    parameter = {fields[0], static_cast<long>(value)};
    return true;
}

struct Reading {
    PacketStatus status{};
    // -1 means no written line was seen; read_text treats any negative value as missing.
    long long written = -1;
    bool stopped = false;
};

// false: the line is damaged.
bool read_line(const std::string& key, const std::string& raw, Reading& reading) {
    PacketStatus& status = reading.status;
    std::string value;
    if (key == "peer") {
        PeerStatus peer{};
        // The comma expression appends only after read_peer succeeds and keeps the result true.
        return read_peer(raw, peer) && (status.peers.push_back(peer), true);
    }
    if (key == "parameter") {
        std::pair<std::string, long> parameter;
        return read_parameter(raw, parameter) && (status.parameters.push_back(parameter), true);
    }
    // Every other key, even one not known here, must unescape, so a bad escape under an unknown
    // key still counts as a damaged line.
    if (!unescape_value(raw, value, false)) {
        return false;
    }
    if (key == "written") {
        return parse_signed(value, reading.written);
    }
    if (key == "service") {
        reading.stopped = value == "stopped";
        // Any value other than the two is damaged, and it also clears a stopped set by an earlier
        // service line.
        return reading.stopped || value == "running";
    }
    if (key == "engine") {
        status.engineRunning = value == "running";
        return status.engineRunning || value == "stopped";
    }
    if (key == "interface") {
        status.interfaceName = value;
    } else if (key == "host-key") {
        status.hostKey = value;
    } else if (key == "store") {
        status.storeState = value;
    } else if (key == "engine-problem") {
        status.engineProblem = value;
    } else if (key == "unblock-requests") {
        status.unblockDirectory = value;
    } else if (key == "problem") {
        status.problems.push_back(value);
    }
    return true; // a key a later vornd added
}

PacketStatus told(Service service, const std::string& why) {
    PacketStatus status{};
    status.service = service;
    status.problems.push_back(why);
    return status;
}

PacketStatus read_text(std::istream& in, const std::string& path) {
    std::string line;
    // The version must match exactly; for "vorn-packet-status=2" the problem says "version 2", the
    // 19 characters of the key being cut off.
    if (!std::getline(in, line) || line != "vorn-packet-status=1") {
        return told(Service::unreadable,
                    path + " is not a packet status vornd can have written (" +
                        (line.rfind("vorn-packet-status=", 0) == 0 ? "version " + line.substr(19)
                                                                   : std::string("no version")) +
                        ")");
    }
    Reading reading;
    for (unsigned number = 2; std::getline(in, line); ++number) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos ||
            !read_line(line.substr(0, equals), line.substr(equals + 1), reading)) {
            reading.status.problems.push_back("line " + std::to_string(number) + " of " + path +
                                              " is damaged and was skipped");
        }
    }
    if (reading.written < 0) {
        return told(Service::unreadable, path + " does not say when vornd wrote it");
    }
    PacketStatus& status = reading.status;
    const auto now = static_cast<long long>(std::time(nullptr));
    // A written time in the future gives age 0; with now 1000 and written 984 the age is 16, over
    // 15, so the status is stale.
    status.ageSeconds = now > reading.written ? now - reading.written : 0;
    // The stop mark wins over age: a stopped status is never reported stale.
    status.service = reading.stopped                                 ? Service::stopped
                     : status.ageSeconds > kPacketStatusStaleSeconds ? Service::stale
                                                                     : Service::running;
    return status;
}

// The file, opened only where vornd would have written it.
PacketStatus read_file(const std::string& path) {
    secure::TrustedFile file(path, O_RDONLY);
    if (!file.is_open()) {
        return file.missing() ? told(Service::absent, "no " + path)
                              : told(Service::unreadable, file.why());
    }
    struct stat about {};
    // The size is checked here and again while reading, since the file can grow in between.
    if (::fstat(file.descriptor(), &about) != 0 || about.st_size > kLargestStatus) {
        return told(Service::unreadable, path + " is not a packet status vornd can have written "
                                                "(too large)");
    }
    std::string text;
    char chunk[16384];
    for (ssize_t got; (got = ::read(file.descriptor(), chunk, sizeof chunk)) != 0;) {
        // On EINTR the read is retried; got is then negative and nothing is appended.
        if (got < 0 && errno != EINTR) {
            return told(Service::unreadable, path + " cannot be read");
        }
        text.append(chunk, got > 0 ? static_cast<std::size_t>(got) : 0);
        if (text.size() > static_cast<std::size_t>(kLargestStatus)) {
            return told(Service::unreadable, path + " is not a packet status vornd can have "
                                                    "written (too large)");
        }
    }
    std::istringstream in(text);
    return read_text(in, path);
}

// What holds while vornd does not run: the engine has gone with it, and every address it
// named stays unreachable. A vornd that has stopped writing is taken for one that has
// stopped: nothing it last said is given as current.
void read_as_not_running(PacketStatus& status) {
    status.engineRunning = false;
    for (PeerStatus& peer : status.peers) {
        if (peer.protectedNow) {
            peer.protectedNow = false;
            peer.noAnswer = false;
            peer.reason = "vornd is not running";
        }
    }
}

} // namespace

std::string packet_status_path() {
    const char* set = std::getenv("VORN_PACKET_STATUS");
    // An empty VORN_PACKET_STATUS is treated as unset.
    return set != nullptr && *set != '\0' ? set : "/run/vorn/vornd.status";
}

PacketStatus read_packet_status(const std::string& path) {
    try {
        PacketStatus status = read_file(path);
        // Only these two are checked against the lock: stopped already says vornd left, and absent
        // or unreadable have nothing to check.
        if (status.service == Service::running || status.service == Service::stale) {
            const StatusWriter writer = status_writer(path);
            if (writer.state == StatusWriter::State::untrusted) {
                return told(Service::unreadable, writer.why);
            }
            if (writer.state == StatusWriter::State::gone) {
                status.service = Service::gone;
            }
        }
        // This covers absent and unreadable too, whose peer lists are empty.
        if (status.service != Service::running) {
            read_as_not_running(status);
        }
        return status;
    } catch (...) {
        PacketStatus status{};
        status.service = Service::unreadable;
        return status;
    }
}

} // namespace vorn::packet
