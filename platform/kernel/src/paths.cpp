// Windows paths onto host directories and back.
#include "kernel/paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorn::kernel {
namespace {

namespace fs = std::filesystem;

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// VORN_DRIVE_<upper> and VORN_ROOT as env gives them, read in one pass over the
// environment: every path lookup needs both, and each getenv is a pass of its own.
struct DriveSettings {
    const char* drive = nullptr;
    const char* root = nullptr;
};

DriveSettings drive_settings(char upper) {
    constexpr char kPrefix[] = "VORN_";
    constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    const char* drive = nullptr; // the first of each, as getenv finds it
    const char* root = nullptr;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* text = *entry;
        if (text[0] != 'V' || std::strncmp(text, kPrefix, kPrefixLength) != 0) {
            continue;
        }
        const char* name = text + kPrefixLength;
        if (drive == nullptr && std::strncmp(name, "DRIVE_", 6) == 0 && name[6] == upper &&
            name[7] == '=') {
            drive = name + 8;
        } else if (root == nullptr && std::strncmp(name, "ROOT=", 5) == 0) {
            root = name + 5;
        }
    }
    auto set = [](const char* value) {
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    return {set(drive), set(root)};
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Splits a path into its components, dropping "." and resolving "..". The components are
// views into path.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    parts.reserve(8);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i])) {
            continue;
        }
        std::string_view current = path.substr(start, i - start);
        start = i + 1;
        if (current == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!current.empty() && current != ".") {
            parts.push_back(current);
        }
    }
    return parts;
}

// A name folded for comparison, byte by byte as strcasecmp folds it.
std::string folded(const std::string& name) {
    std::string key(name);
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// A name in capitals, or in small letters, folded byte by byte as strcasecmp folds it.
std::string spelled(const std::string& name, int (*fold)(int)) {
    std::string spelling(name);
    for (char& c : spelling) {
        c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    }
    return spelling;
}

// The spellings a name in another case most often has on disk: names that Windows setup
// programs wrote are in capitals (8.3 names), names that Unix tools wrote in small letters.
// Tried, in this order, before anything else: each costs one look, a listing a directory
// read. When a directory holds several names that differ only in case, the one in
// capitals therefore wins, then the one in small letters, then the first listed.
std::array<std::string, 2> common_spellings(const std::string& name) {
    return {spelled(name, ::toupper), spelled(name, ::tolower)};
}

// What a directory held when a name in it last had to be found ignoring case: every entry
// by its folded name (the first in listing order, as a scan would find it). A listing
// answers only while the directory is the same one with the same change times. Change
// times come from a clock that ticks coarsely (a jiffy, or whole seconds on some
// filesystems), so a change right after the reading may leave them as they were; a
// listing is trusted only when the directory's times lay a safe margin behind the moment
// it was read, and is read again on every lookup until then. The first lookup in a
// directory only scans it, as most directories are asked about once; the listing is made
// when one is asked about again.
struct Listing {
    struct stat seen {};
    bool listed = false; // names holds the listing; otherwise the directory was only scanned
    bool settled = false;
    std::unordered_map<std::string, std::string> names; // by folded name
    std::unordered_set<std::string> entries;            // as they are written
};

constexpr std::size_t kMaxListings = 64;
constexpr std::size_t kMaxListedNames = 1U << 16;

std::mutex s_listingLock;
// By directory, looked up by a view of a path too (no copy of it is made for a lookup).
struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
        return std::hash<std::string_view>{}(path);
    }
};
std::unordered_map<std::string, Listing, PathHash, std::equal_to<>> s_listings;

bool same_times(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const struct stat& before, const struct stat& now) {
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && same_times(before.st_mtim, now.st_mtim) &&
           same_times(before.st_ctim, now.st_ctim);
}

// Whether no later change can share the directory's times, the reading having begun at
// readAt. Times with a fraction of a second come from the kernel's tick (at most 10 ms);
// whole seconds may be a filesystem that keeps only seconds, or two.
bool settled(const struct stat& info, const timespec& readAt) {
    bool fine = info.st_mtim.tv_nsec != 0 && info.st_ctim.tv_nsec != 0;
    const std::int64_t margin = fine ? 50'000'000 : 3'000'000'000;
    auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    std::int64_t latest = std::max(ns(info.st_mtim), ns(info.st_ctim));
    return latest + margin < ns(readAt);
}

// The entry of a listing that name matches ignoring case, preferred as the looks at the
// disk prefer them (see common_spellings).
std::optional<std::string> listed_match(const Listing& listing, const std::string& name) {
    for (const std::string& spelling : common_spellings(name)) {
        if (listing.entries.count(spelling) != 0) {
            return spelling;
        }
    }
    auto found = listing.names.find(folded(name));
    return found != listing.names.end() ? std::optional(found->second) : std::nullopt;
}

bool read_listing(const std::string& directory, Listing& listing) {
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(entries)) {
        listing.names.try_emplace(folded(entry->d_name), entry->d_name);
        listing.entries.emplace(entry->d_name);
    }
    ::closedir(entries);
    return true;
}

// From a trusted listing of directory, still as it was read: whether name is there as
// written, else the entry it matches ignoring case (none when neither). False when no
// such listing answers.
bool from_listing(std::string_view directory, const std::string& name, bool& asWritten,
                  std::optional<std::string>& match) {
    std::lock_guard guard(s_listingLock);
    auto known = s_listings.find(directory);
    if (known == s_listings.end() || !known->second.listed || !known->second.settled) {
        return false;
    }
    struct stat info {};
    if (::stat(known->first.c_str(), &info) != 0 || !unchanged(known->second.seen, info)) {
        return false;
    }
    asWritten = known->second.entries.count(name) != 0;
    if (!asWritten) {
        match = listed_match(known->second, name);
    }
    return true;
}

// The first entry of a directory whose name matches ignoring case, read as it is now.
std::optional<std::string> scan(const std::string& directory, const std::string& name) {
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(entries)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

// Whether this is the first lookup in directory since it was last forgotten; it is
// remembered from now on.
bool first_lookup(const std::string& directory) {
    std::lock_guard guard(s_listingLock);
    if (s_listings.count(directory) != 0) {
        return false;
    }
    if (s_listings.size() >= kMaxListings) {
        s_listings.clear();
    }
    s_listings.emplace(directory, Listing{});
    return true;
}

// The entry of a directory whose name matches a component case-insensitively; isDirectory
// tells whether the directory itself was there.
std::optional<std::string> find_ignoring_case(const std::string& host, const std::string& name,
                                              bool& isDirectory) {
    const std::string directory = host.empty() ? "/" : host;
    struct stat info {};
    if (first_lookup(directory)) {
        for (const std::string& spelling : common_spellings(name)) {
            if (spelling != name && exists(host + "/" + spelling)) {
                isDirectory = true;
                return spelling;
            }
        }
        isDirectory = ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        return isDirectory ? scan(directory, name) : std::nullopt;
    }
    timespec readAt{};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    std::lock_guard guard(s_listingLock);
    isDirectory = ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!isDirectory) {
        s_listings.erase(directory);
        return std::nullopt;
    }
    auto known = s_listings.try_emplace(directory).first;
    if (!known->second.listed || !known->second.settled || !unchanged(known->second.seen, info)) {
        Listing listing;
        listing.seen = info;
        listing.listed = true;
        listing.settled = settled(info, readAt);
        if (!read_listing(directory, listing)) {
            s_listings.erase(directory);
            return std::nullopt;
        }
        if (listing.names.size() > kMaxListedNames) {
            // Too large to keep: answered from this reading alone.
            known->second.listed = false;
            return listed_match(listing, name);
        }
        known->second = std::move(listing);
    }
    return listed_match(known->second, name);
}

std::string current_directory() {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    return error ? std::string("/") : cwd.string();
}

std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string root_directory() {
    if (const char* root = env("VORN_ROOT")) {
        return root;
    }
    if (const char* data = env("XDG_DATA_HOME")) {
        return std::string(data) + "/vorn";
    }
    const char* home = env("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/vorn";
}

std::optional<std::string> drive_directory(char letter) {
    if (!std::isalpha(static_cast<unsigned char>(letter))) {
        return std::nullopt;
    }
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const DriveSettings settings = drive_settings(upper);
    if (settings.drive != nullptr) {
        return without_trailing_separators(settings.drive);
    }
    if (upper == 'C') {
        constexpr std::string_view kDriveC = "/drive_c";
        if (settings.root == nullptr) {
            return root_directory().append(kDriveC);
        }
        std::string drive;
        drive.reserve(std::strlen(settings.root) + kDriveC.size());
        return drive.append(settings.root).append(kDriveC);
    }
    if (upper == 'Z') {
        return std::string("/");
    }
    return std::nullopt;
}

namespace {

// The host directory a Windows path starts from ("" for /), and in rest what follows it.
std::optional<std::string> starting_directory(std::string_view windowsPath,
                                              std::string_view& rest) {
    rest = windowsPath;
    std::optional<std::string> base;
    if (windowsPath.size() >= 2 && windowsPath[1] == ':') {
        base = drive_directory(windowsPath[0]);
        rest.remove_prefix(2);
    } else if (is_separator(windowsPath[0])) {
        // Rooted without a drive: the root of the current directory's drive.
        auto current = windows_path(current_directory());
        base = drive_directory(current ? (*current)[0] : 'C');
    } else {
        base = current_directory();
    }
    if (base && *base == "/") {
        base->clear();
    }
    return base;
}

// The host path of the components under host, each as written.
std::string joined(const std::string& host, const std::vector<std::string_view>& parts) {
    if (parts.empty()) {
        return host.empty() ? std::string("/") : host;
    }
    std::size_t size = host.size();
    for (std::string_view part : parts) {
        size += part.size() + 1;
    }
    std::string whole;
    whole.reserve(size);
    whole += host;
    for (std::string_view part : parts) {
        whole += '/';
        whole += part;
    }
    return whole;
}

// How much of the disk a lookup looks at.
enum class Lookup {
    Everything,
    // The caller has just failed to open the path as written: it is not looked at again.
    NotAsWritten,
    // Only a remembered listing is asked; without one the path as written is given unlooked.
    ListingOnly,
};

// The host path of a Windows path; found tells whether every component exists.
// NOLINTNEXTLINE(readability-function-size): one pass over the components, read as a whole
std::optional<std::string> resolve(std::string_view windowsPath, bool& found,
                                   Lookup lookup = Lookup::Everything) {
    found = false;
    if (windowsPath.empty()) {
        return std::nullopt;
    }
    std::string_view rest;
    std::optional<std::string> start = starting_directory(windowsPath, rest);
    if (!start) {
        return std::nullopt;
    }
    std::string host = std::move(*start);
    const std::vector<std::string_view> parts = components(rest);
    // Most paths exist as written: one look at the whole path settles them.
    std::string whole = joined(host, parts);
    if (parts.empty()) {
        found = true;
        return whole;
    }
    // A directory already listed answers from its listing, the whole path included.
    const std::string_view parentPath(whole.data(), whole.size() - parts.back().size() - 1);
    const std::string last(parts.back());
    bool asWritten = false;
    std::optional<std::string> listed;
    if (from_listing(parentPath.empty() ? std::string_view("/") : parentPath, last, asWritten,
                     listed)) {
        found = asWritten || listed.has_value();
        if (!listed) {
            return whole;
        }
        whole.replace(parentPath.size() + 1, std::string::npos, *listed);
        return whole;
    }
    if (lookup == Lookup::ListingOnly) {
        return whole;
    }
    if (lookup == Lookup::Everything && exists(whole)) {
        found = true;
        return whole;
    }
    // Most of the others lie in a directory that exists as written: one look at it and at
    // what it holds.
    const std::string parent(parentPath);
    bool parentIsDirectory = false;
    if (auto match = find_ignoring_case(parent, last, parentIsDirectory)) {
        found = true;
        return parent + "/" + *match;
    }
    if (parentIsDirectory) {
        return whole;
    }
    bool resolving = true;
    for (std::string_view part : parts) {
        std::string exact = host;
        exact += '/';
        exact += part;
        if (resolving && !exists(exact)) {
            bool isDirectory = false;
            if (auto match = find_ignoring_case(host, std::string(part), isDirectory)) {
                host += "/" + *match;
                continue;
            }
            resolving = false; // nothing below a missing component can exist
        }
        host = exact;
    }
    found = resolving;
    return host.empty() ? std::string("/") : host;
}

} // namespace

std::optional<std::string> host_path(std::string_view windowsPath) {
    bool found = false;
    return resolve(windowsPath, found);
}

std::optional<std::string> host_path_first_guess(std::string_view windowsPath) {
    bool found = false;
    return resolve(windowsPath, found, Lookup::ListingOnly);
}

std::optional<std::string> host_path_not_as_written(std::string_view windowsPath) {
    bool found = false;
    return resolve(windowsPath, found, Lookup::NotAsWritten);
}

// NOLINTNEXTLINE(readability-function-size): one pass over the components, read as a whole
std::optional<std::string> windows_path(std::string_view hostPath) {
    std::string absolute(hostPath);
    if (absolute.empty() || absolute[0] != '/') {
        absolute = current_directory() + "/" + absolute;
    }
    std::string normal = "/";
    for (std::string_view part : components(absolute)) {
        if (normal.size() > 1) {
            normal += '/';
        }
        normal += part;
    }

    std::optional<std::string> best;
    std::size_t bestLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        auto drive = drive_directory(letter);
        if (!drive) {
            continue;
        }
        std::vector<std::string> forms{*drive};
        std::error_code error;
        fs::path canonical = fs::canonical(*drive, error);
        if (!error && canonical.string() != *drive) {
            forms.push_back(canonical.string());
        }
        for (const std::string& form : forms) {
            std::string prefix = form == "/" ? std::string() : form;
            bool inside = normal == form || normal.compare(0, prefix.size() + 1, prefix + "/") == 0;
            if (inside && (!best || prefix.size() > bestLength)) {
                bestLength = prefix.size();
                std::string tail =
                    normal.size() > prefix.size() ? normal.substr(prefix.size()) : "";
                std::string result = std::string(1, letter) + ":";
                for (char c : tail) {
                    result += c == '/' ? '\\' : c;
                }
                if (result.size() == 2) {
                    result += '\\';
                }
                best = result;
            }
        }
    }
    return best;
}

std::optional<std::string> windows_directory() {
    bool found = false;
    auto host = resolve("C:\\WINDOWS", found);
    if (!host) {
        return std::nullopt;
    }
    if (!found) {
        std::error_code error;
        fs::create_directories(*host, error);
    }
    return host;
}

std::vector<std::string> search_path_directories(std::string_view list) {
    std::vector<std::string> directories;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty()) {
            directories.emplace_back(entry);
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return directories;
}

} // namespace vorn::kernel
