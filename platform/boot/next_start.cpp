// The next start, crash-safe. The store is a log: vornboot appends "begin N" (on the disk)
// before it carries out operation N and "done N" or "failed N" after it, and only empties
// the store once every operation in it is finished. A start that is cut short and run
// again skips what is finished and looks at the one operation that may have been under
// way: a move or a deletion is atomic, so if its effect is there (the source gone and, for
// a move, the destination present) it happened, otherwise it is carried out now. An
// operation whose effect is there before it begins can only fail; it is recorded as failed
// without a "begin", so a second start comes to the same verdict.
//
// WININIT.INI is taken under the writers' lock: its renames are appended to the store
// behind a line "imported" with the file's fingerprint, then it becomes WININIT.BAK, and
// the renames run from the store like every other operation.
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "boot.h"
#include "kernel/host_errors.h"
#include "kernel/locked_file.h"
#include "kernel/paths.h"
#include "secure/trusted_file.h"

namespace vorn::boot {
namespace {

using vorn::kernel::LockedFile;
using vorn::kernel::PendingOperation;
using vorn::kernel::StoreContents;
using vorn::kernel::StoreLine;

const char kWinInit[] = "C:\\WINDOWS\\WININIT.INI";
const char kWinInitBackup[] = "C:\\WINDOWS\\WININIT.BAK";
// How long a start waits for a program that holds WININIT.INI open.
constexpr int kLockAttempts = 200;
constexpr useconds_t kLockPause = 50000;

std::function<void()> s_durablePoint;

void durable_point() {
    if (s_durablePoint) {
        s_durablePoint();
    }
}

std::string what(const PendingOperation& operation) {
    return operation.destination ? "move " + operation.source + " -> " + *operation.destination
                                 : "delete " + operation.source;
}

std::string what_was_done(const PendingOperation& operation) {
    return operation.destination ? "moved " + operation.source + " -> " + *operation.destination
                                 : "deleted " + operation.source;
}

void sync_directory_of(const std::string& windowsPath) {
    auto host = vorn::kernel::host_path(windowsPath);
    if (!host) {
        return;
    }
    int directory = ::open(std::filesystem::path(*host).parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

// The files as the start sees them. A dry run changes nothing: it keeps what its
// operations would have done in memory and answers from there.
class Files {
public:
    explicit Files(bool dryRun) : m_dryRun(dryRun) {}

    enum class Presence { Missing, File, Directory, Unreachable };

    Presence presence(const std::string& windowsPath) const {
        auto host = vorn::kernel::host_path(windowsPath);
        if (!host) {
            return Presence::Unreachable;
        }
        if (auto known = m_changes.find(*host); known != m_changes.end()) {
            return known->second;
        }
        struct stat info {};
        if (::lstat(host->c_str(), &info) != 0) {
            return errno == ENOENT ? Presence::Missing : Presence::Unreachable;
        }
        return S_ISDIR(info.st_mode) ? Presence::Directory : Presence::File;
    }

    // The operation's effect is there: its source is gone and its destination present.
    bool looks_done(const PendingOperation& operation) const {
        if (presence(operation.source) != Presence::Missing) {
            return false;
        }
        if (!operation.destination) {
            return true;
        }
        Presence destination = presence(*operation.destination);
        return destination == Presence::File || destination == Presence::Directory;
    }

    // Carries the operation out (or, in a dry run, works out whether it would succeed).
    bool carry_out(const PendingOperation& operation, DWORD& error) {
        if (!m_dryRun) {
            DWORD flags = operation.flags & MOVEFILE_REPLACE_EXISTING;
            BOOL done = operation.destination ? MoveFileExA(operation.source.c_str(),
                                                            operation.destination->c_str(), flags)
                                              : DeleteFileA(operation.source.c_str());
            error = GetLastError();
            sync_directory_of(operation.source);
            if (operation.destination) {
                sync_directory_of(*operation.destination);
            }
            return done != FALSE;
        }
        Presence source = presence(operation.source);
        if (source == Presence::Missing || source == Presence::Unreachable) {
            error = source == Presence::Missing ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
            return false;
        }
        if (!operation.destination) {
            if (source == Presence::Directory) {
                error = ERROR_ACCESS_DENIED;
                return false;
            }
            remember(operation.source, Presence::Missing);
            return true;
        }
        Presence destination = presence(*operation.destination);
        if (destination == Presence::Unreachable) {
            error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        if (destination != Presence::Missing) {
            if ((operation.flags & MOVEFILE_REPLACE_EXISTING) == 0) {
                error = ERROR_ALREADY_EXISTS;
                return false;
            }
            if (destination == Presence::Directory) {
                error = ERROR_ACCESS_DENIED;
                return false;
            }
        }
        remember(operation.source, Presence::Missing);
        remember(*operation.destination, source);
        return true;
    }

private:
    void remember(const std::string& windowsPath, Presence presence) {
        if (auto host = vorn::kernel::host_path(windowsPath)) {
            m_changes[*host] = presence;
        }
    }

    bool m_dryRun;
    std::map<std::string, Presence> m_changes;
};

// Progress records, gathered and written to the store in one durable append before the
// next operation begins.
class Progress {
public:
    Progress(LockedFile* store, bool dryRun) : m_store(store), m_dryRun(dryRun) {}

    void add(const char* record, std::size_t line) {
        m_records += std::string(record) + '\t' + std::to_string(line) + '\n';
    }

    bool flush() {
        if (m_dryRun || m_records.empty()) {
            m_records.clear();
            return true;
        }
        if (!m_store->append_durably(m_records)) {
            return false;
        }
        m_records.clear();
        durable_point();
        return true;
    }

private:
    LockedFile* m_store;
    bool m_dryRun;
    std::string m_records;
};

std::string fingerprint(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%016llx-%zu", static_cast<unsigned long long>(hash),
                  bytes.size());
    return text;
}

// WININIT.INI open and held under the lock its writers take (share mode 0), or nothing
// when there is none. A file renamed or replaced while we waited is opened afresh; one
// that cannot be trusted (a link, a FIFO, another user's) is refused.
class HeldWinInit {
public:
    HeldWinInit() = default;
    HeldWinInit(const HeldWinInit&) = delete;
    HeldWinInit& operator=(const HeldWinInit&) = delete;
    ~HeldWinInit() { close(); }

    enum class Outcome { Held, Absent, InUse, Refused };

    Outcome take() {
        auto host = vorn::kernel::host_path(kWinInit);
        if (!host) {
            return Outcome::Absent;
        }
        m_path = *host;
        for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
            vorn::secure::TrustedFile file(m_path, O_RDONLY);
            if (!file.is_open()) {
                m_why = file.why();
                return file.missing() ? Outcome::Absent : Outcome::Refused;
            }
            m_descriptor = file.release();
            if (::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0) {
                struct stat held {};
                struct stat named {};
                if (::fstat(m_descriptor, &held) == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
                    held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                    return Outcome::Held;
                }
            } else {
                ::usleep(kLockPause);
            }
            close();
        }
        return Outcome::InUse;
    }

    // "PATH: reason" when it was refused.
    const std::string& why() const { return m_why; }

    bool read(std::string& bytes) const {
        bytes.clear();
        char chunk[8192];
        for (;;) {
            ssize_t got = ::read(m_descriptor, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return vorn::kernel::fail_with_errno() != FALSE;
            }
            if (got == 0) {
                return true;
            }
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Empties the held file, so that its lines, taken already, are never taken again.
    bool empty() const {
        int writable = ::open(m_path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (writable < 0) {
            return vorn::kernel::fail_with_errno() != FALSE;
        }
        struct stat held {};
        struct stat opened {};
        bool same = ::fstat(m_descriptor, &held) == 0 && ::fstat(writable, &opened) == 0 &&
                    held.st_ino == opened.st_ino && held.st_dev == opened.st_dev;
        bool emptied = same && ::ftruncate(writable, 0) == 0 && ::fsync(writable) == 0;
        if (!emptied) {
            SetLastError(same ? vorn::kernel::error_from_errno(errno) : ERROR_ACCESS_DENIED);
        }
        ::close(writable);
        return emptied;
    }

private:
    void close() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }

    std::string m_path;
    std::string m_why;
    int m_descriptor = -1;
};

struct Start {
    Start(Report& out, LockedFile* held)
        : report(out), dryRun(out.dry_run()), store(held), files(dryRun) {}
    Report& report;
    bool dryRun;
    std::string storePath = vorn::kernel::pending_operations_path();
    LockedFile* store; // nothing in a dry run without a store
    Files files;
    int failures = 0;
    bool keepStore = false;
    std::vector<PendingOperation> dryImports; // a dry run's renames of WININIT.INI
};

bool read_store(Start& start, StoreContents& contents) {
    std::string text;
    if (start.store != nullptr && !start.store->read_all(text)) {
        start.report.failed("read " + start.storePath, GetLastError());
        return false;
    }
    contents = vorn::kernel::parse_pending_store(text);
    return true;
}

// The store with the renames added behind their "imported" line, all or nothing: a start
// cut short anywhere in the writing leaves the store as it was and WININIT.INI in place.
bool import_renames(Start& start, const std::string& marker,
                    const std::vector<PendingOperation>& operations) {
    std::string text;
    if (!start.store->read_all(text)) {
        start.report.failed("read " + start.storePath, GetLastError());
        ++start.failures;
        return false;
    }
    text += "imported\t" + marker + '\n';
    for (const PendingOperation& operation : operations) {
        text += *vorn::kernel::format_operation(operation);
    }
    if (!start.store->replace_durably(text)) {
        const std::string what =
            "record the renames of " + std::string(kWinInit) + " in " + start.storePath;
        if (start.store->why().empty()) {
            start.report.failed(what, GetLastError());
        } else {
            start.report.failed(what + ": " + start.store->why() + "; refused, " + kWinInit +
                                " left for the next start");
        }
        ++start.failures;
        return false; // WININIT.INI stays for the next start
    }
    durable_point();
    return true;
}

// WININIT.INI, its renames taken, becomes WININIT.BAK. When it cannot, it is emptied
// instead, so that a writer adding lines to it later never makes a start take the old
// ones again; only when that fails too does the store keep its fingerprint.
void put_wininit_away(Start& start, const HeldWinInit& wininit) {
    const std::string move = std::string(kWinInit) + " -> " + kWinInitBackup;
    PendingOperation rename{MOVEFILE_REPLACE_EXISTING, kWinInit, std::string(kWinInitBackup)};
    DWORD error = ERROR_SUCCESS;
    if (start.files.carry_out(rename, error)) {
        start.report.done("moved " + move, "move " + move);
        durable_point();
        return;
    }
    start.report.failed("move " + move, error);
    ++start.failures;
    const std::string emptied = std::string(kWinInit) + ", its renames taken";
    if (start.dryRun || wininit.empty()) {
        start.report.done("emptied " + emptied, "empty " + emptied);
        durable_point();
        return;
    }
    start.report.failed("empty " + std::string(kWinInit), GetLastError());
    start.keepStore = true;
}

// WININIT.INI's renames into the store, then the file is put away.
void take_wininit(Start& start, const StoreContents& contents) {
    HeldWinInit wininit;
    switch (wininit.take()) {
    case HeldWinInit::Outcome::Absent:
        return;
    case HeldWinInit::Outcome::InUse:
        start.report.failed(std::string(kWinInit) + ": in use by another program, left for " +
                            "the next start");
        ++start.failures;
        return;
    case HeldWinInit::Outcome::Refused:
        start.report.failed(wininit.why() + "; refused, nothing in it carried out");
        ++start.failures;
        return;
    case HeldWinInit::Outcome::Held:
        break;
    }
    std::string bytes;
    if (!wininit.read(bytes)) {
        start.report.failed(std::string("read ") + kWinInit, GetLastError());
        ++start.failures;
        return;
    }
    std::string marker = std::string(kWinInit) + '\t' + fingerprint(bytes);
    bool imported = false;
    for (const StoreLine& line : contents.lines) {
        imported = imported || (line.kind == StoreLine::Kind::Imported && line.text == marker);
    }
    if (!imported) {
        WinInitRenames renames = read_wininit(bytes);
        for (const std::string& problem : renames.problems) {
            start.report.failed(problem);
            ++start.failures;
        }
        if (start.dryRun) {
            // What would stop the import stops the dry run's too.
            if (std::string why = vorn::kernel::next_version_refusal(start.storePath);
                !why.empty()) {
                start.report.failed("record the renames of " + std::string(kWinInit) + " in " +
                                    start.storePath + ": " + why + "; refused, " + kWinInit +
                                    " left for the next start");
                ++start.failures;
                return;
            }
            start.dryImports = renames.operations;
        } else if (!import_renames(start, marker, renames.operations)) {
            return;
        }
    }
    put_wininit_away(start, wininit);
}

// One operation not yet finished; false when its progress cannot be recorded.
bool run_operation(Start& start, Progress& progress, const PendingOperation& operation,
                   std::size_t line, bool begun) {
    bool looksDone = start.files.looks_done(operation);
    if (begun && looksDone) {
        // Carried out by a start that was cut short before it could say so.
        start.report.done(what_was_done(operation), what(operation));
        progress.add("done", line);
        return true;
    }
    if (!begun && looksDone) {
        // The source is gone already: it can only fail, now and on any later start.
        start.report.failed(what(operation), ERROR_FILE_NOT_FOUND);
        progress.add("failed", line);
        ++start.failures;
        return true;
    }
    if (!begun && line != 0) {
        progress.add("begin", line);
    }
    if (!progress.flush()) {
        start.report.failed("record the progress in " + start.storePath, GetLastError());
        ++start.failures;
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    bool done = start.files.carry_out(operation, error);
    if (!start.dryRun) {
        durable_point();
    }
    if (done) {
        start.report.done(what_was_done(operation), what(operation));
    } else {
        start.report.failed(what(operation), error);
        ++start.failures;
    }
    if (line != 0) {
        progress.add(done ? "done" : "failed", line);
    }
    return true;
}

// "C:\..." and the like; a path without its drive is relative to something unknown.
bool is_full_path(const std::string& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool has_full_paths(const PendingOperation& operation) {
    return is_full_path(operation.source) &&
           (!operation.destination || is_full_path(*operation.destination));
}

std::string recorded_failure(const Start& start, const StoreContents& contents,
                             std::size_t target) {
    const StoreLine& failed = contents.lines[target - 1];
    std::string subject = failed.kind == StoreLine::Kind::Operation
                              ? what(failed.operation)
                              : "line " + std::to_string(target) + " of " + start.storePath;
    return subject + ": failed in an earlier start";
}

enum class State { Waiting, Begun, Finished };

// Where each operation stands by the records of earlier starts (indexed by line number).
std::vector<State> recorded_states(Start& start, const StoreContents& contents) {
    std::vector<State> states(contents.lines.size() + 1, State::Waiting);
    for (const StoreLine& line : contents.lines) {
        switch (line.kind) {
        case StoreLine::Kind::Begin:
            if (states[line.target] == State::Waiting) {
                states[line.target] = State::Begun;
            }
            break;
        case StoreLine::Kind::Failed:
            // Said again: the start that recorded it may not have lived to say it.
            start.report.failed(recorded_failure(start, contents, line.target));
            ++start.failures;
            states[line.target] = State::Finished;
            break;
        case StoreLine::Kind::Done:
            states[line.target] = State::Finished;
            break;
        default:
            break;
        }
    }
    return states;
}

void run_store(Start& start, const StoreContents& contents) {
    std::vector<State> states = recorded_states(start, contents);
    Progress progress(start.store, start.dryRun);
    for (const StoreLine& line : contents.lines) {
        if (states[line.number] == State::Finished) {
            continue;
        }
        if (line.kind == StoreLine::Kind::Unreadable) {
            start.report.failed("line " + std::to_string(line.number) + " of " + start.storePath +
                                ": cannot be read, not carried out: " + line.text);
            ++start.failures;
            progress.add("failed", line.number);
        } else if (line.kind == StoreLine::Kind::Operation && !has_full_paths(line.operation)) {
            // Against which directory? Not the one vornboot happens to run in.
            start.report.failed(what(line.operation) + ": not a full path, not carried out");
            ++start.failures;
            progress.add("failed", line.number);
        } else if (line.kind == StoreLine::Kind::Operation &&
                   !run_operation(start, progress, line.operation, line.number,
                                  states[line.number] == State::Begun)) {
            return;
        }
    }
    for (const PendingOperation& operation : start.dryImports) {
        run_operation(start, progress, operation, 0, false);
    }
    if (start.dryRun) {
        return;
    }
    if (!progress.flush()) {
        start.report.failed("record the progress in " + start.storePath, GetLastError());
        ++start.failures;
        return;
    }
    if (!start.keepStore) {
        if (!start.store->cut_to(0)) {
            start.report.failed("empty " + start.storePath, GetLastError());
            ++start.failures;
            return;
        }
        durable_point();
    }
}

// This start is the restart that was asked for: the requests are answered. One made
// while the start ran waits for the lock and stays for the next.
void forget_restart_requests(Start& start) {
    const std::string path = vorn::kernel::root_directory() + "/restart-requests";
    LockedFile requests(path, false);
    if (!requests.is_open()) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            start.report.failed(requests.why().empty() ? "open " + path : requests.why());
            ++start.failures;
        }
        return;
    }
    if (!requests.cut_to(0)) {
        start.report.failed("empty " + path, GetLastError());
        ++start.failures;
    }
}

} // namespace

void set_durable_point_hook(std::function<void()> hook) {
    s_durablePoint = std::move(hook);
}

int run_next_start(Report& report) {
    // The store's lock is held to the end: operations scheduled meanwhile wait for it and
    // are left for the next start.
    LockedFile store(vorn::kernel::pending_operations_path(), !report.dry_run());
    Start start(report, store.is_open() ? &store : nullptr);
    if (!store.is_open() && (!start.dryRun || GetLastError() != ERROR_FILE_NOT_FOUND)) {
        if (store.why().empty()) {
            report.failed("open " + start.storePath, GetLastError());
        } else {
            report.failed(store.why() + "; refused, nothing carried out");
        }
        return 1;
    }
    StoreContents contents;
    if (!read_store(start, contents)) {
        return 1;
    }
    if (contents.tornTail) {
        report.failed("line " + std::to_string(contents.lines.size() + 1) + " of " +
                      start.storePath + ": cut short, not carried out: " + *contents.tornTail);
        ++start.failures;
        if (!start.dryRun && !store.cut_to(contents.completeLength)) {
            report.failed("cut back " + start.storePath, GetLastError());
            return start.failures + 1;
        }
    }
    take_wininit(start, contents);
    if (!start.dryRun && !read_store(start, contents)) {
        return start.failures + 1;
    }
    run_store(start, contents);
    if (!start.dryRun) {
        forget_restart_requests(start);
    }
    return start.failures;
}

} // namespace vorn::boot
