// Windows paths onto host directories and back.
#include "kernel/paths.h"

#include "host_files.h"
#include "kernel/codepage.h"
#include "win32/base.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorn::kernel {
namespace {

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
// views into path. A Windows path is split by whole characters of its code page, so that a
// trail byte 0x5C is never a separator; a host path (page null) by bytes.
std::vector<std::string_view> components(std::string_view path, const CodePage* page) {
    std::vector<std::string_view> parts;
    parts.reserve(8);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size();) {
        if (i < path.size() && !is_separator(path[i])) {
            i += page != nullptr ? page->character_length(path, i) : 1;
            continue;
        }
        std::string_view current = path.substr(start, i - start);
        start = ++i;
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

// A component of a Windows path and its name on the host: UTF-8, or the code-page bytes
// themselves when they are no text of the code page (such a name is found only where an
// earlier version wrote it raw). raw is a view into the Windows path.
struct Component {
    std::string host;
    std::string_view raw;
    bool convertible = true;
};

Component component(const CodePage& page, std::string_view raw) {
    std::optional<std::string> utf8 = page.to_utf8(raw);
    return utf8 ? Component{std::move(*utf8), raw, true} : Component{std::string(raw), raw, false};
}

// The code-page form of a host name: its UTF-8 text in the code page, else (a name written
// raw by an earlier version, not UTF-8) the bytes themselves; nothing for UTF-8 that the
// code page cannot hold.
std::optional<std::string> code_page_name(const CodePage& page, std::string_view hostName) {
    if (auto converted = page.from_utf8(hostName)) {
        return converted;
    }
    return is_utf8(hostName) ? std::nullopt : std::optional<std::string>(hostName);
}

// A code-page name folded for comparison: letters in capitals, as Windows compares names.
std::string folded(const CodePage& page, std::string_view name) {
    return page.upper_case(name);
}

// A host name folded for comparison; nothing for one the code page cannot name.
std::optional<std::string> folded_host_name(const CodePage& page, std::string_view hostName) {
    auto name = code_page_name(page, hostName);
    return name ? std::optional(folded(page, *name)) : std::nullopt;
}

// The host name of a code-page name, as component() gives it.
std::string host_name(const CodePage& page, std::string_view name) {
    std::optional<std::string> utf8 = page.to_utf8(name);
    return utf8 ? std::move(*utf8) : std::string(name);
}

// The spellings a name in another case most often has on disk: names that Windows setup
// programs wrote are in capitals (8.3 names), names that Unix tools wrote in small letters.
// Tried, in this order, before anything else: each costs one look, a listing a directory
// read. When a directory holds several names that differ only in case, the one in
// capitals therefore wins, then the one in small letters, then the first listed.
std::array<std::string, 2> common_spellings(const CodePage& page, std::string_view name) {
    return {host_name(page, page.upper_case(name)), host_name(page, page.lower_case(name))};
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
    unsigned codePage = 0;                              // the one names is folded in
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

// The entry of a listing that a component matches ignoring case, preferred as the looks at
// the disk prefer them (see common_spellings).
std::optional<std::string> listed_match(const CodePage& page, const Listing& listing,
                                        const Component& name) {
    for (const std::string& spelling : common_spellings(page, name.raw)) {
        if (listing.entries.count(spelling) != 0) {
            return spelling;
        }
    }
    auto found = listing.names.find(folded(page, name.raw));
    return found != listing.names.end() ? std::optional(found->second) : std::nullopt;
}

bool read_listing(const CodePage& page, const std::string& directory, Listing& listing) {
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return false;
    }
    listing.codePage = page.number();
    while (const dirent* entry = ::readdir(entries)) {
        if (auto key = folded_host_name(page, entry->d_name)) {
            listing.names.try_emplace(std::move(*key), entry->d_name);
        }
        listing.entries.emplace(entry->d_name);
    }
    ::closedir(entries);
    return true;
}

// The raw bytes of a component as an earlier version named it on the host, for one whose
// host name is UTF-8 other than those bytes.
std::optional<std::string> raw_name(const Component& name) {
    return name.convertible && name.host != name.raw ? std::optional(std::string(name.raw))
                                                     : std::nullopt;
}

// The entry of a listing that names a component: its host name (asWritten), else its raw
// bytes, else a name in another case.
std::optional<std::string> listed_entry(const CodePage& page, const Listing& listing,
                                        const Component& name, bool& asWritten) {
    asWritten = listing.entries.count(name.host) != 0;
    if (asWritten) {
        return name.host;
    }
    if (auto raw = raw_name(name); raw && listing.entries.count(*raw) != 0) {
        return raw;
    }
    return listed_match(page, listing, name);
}

// From a trusted listing of directory, still as it was read: whether name is there as
// written, else the entry it matches (none when neither). False when no such listing
// answers.
bool from_listing(const CodePage& page, std::string_view directory, const Component& name,
                  bool& asWritten, std::optional<std::string>& match) {
    std::lock_guard guard(s_listingLock);
    auto known = s_listings.find(directory);
    if (known == s_listings.end() || !known->second.listed || !known->second.settled ||
        known->second.codePage != page.number()) {
        return false;
    }
    struct stat info {};
    if (::stat(known->first.c_str(), &info) != 0 || !unchanged(known->second.seen, info)) {
        return false;
    }
    match = listed_entry(page, known->second, name, asWritten);
    return true;
}

// The first entry of a directory whose name matches ignoring case, read as it is now.
std::optional<std::string> scan(const CodePage& page, const std::string& directory,
                                const Component& name) {
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return std::nullopt;
    }
    const std::string key = folded(page, name.raw);
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(entries)) {
        if (folded_host_name(page, entry->d_name) == key) {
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

// The entry of a directory that names a component not found as written: its raw bytes as
// an earlier version wrote them, else a name in another case. isDirectory tells whether
// the directory itself was there.
std::optional<std::string> find_ignoring_case(const CodePage& page, const std::string& host,
                                              const Component& name, bool& isDirectory) {
    const std::string directory = host.empty() ? "/" : host;
    struct stat info {};
    if (first_lookup(directory)) {
        if (auto raw = raw_name(name); raw && exists(host + "/" + *raw)) {
            isDirectory = true;
            return raw;
        }
        for (const std::string& spelling : common_spellings(page, name.raw)) {
            if (spelling != name.host && exists(host + "/" + spelling)) {
                isDirectory = true;
                return spelling;
            }
        }
        isDirectory = ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        return isDirectory ? scan(page, directory, name) : std::nullopt;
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
    if (!known->second.listed || !known->second.settled ||
        known->second.codePage != page.number() || !unchanged(known->second.seen, info)) {
        Listing listing;
        listing.seen = info;
        listing.listed = true;
        listing.settled = settled(info, readAt);
        if (!read_listing(page, directory, listing)) {
            s_listings.erase(directory);
            return std::nullopt;
        }
        if (listing.entries.size() > kMaxListedNames) {
            // Too large to keep: answered from this reading alone.
            known->second.listed = false;
            bool asWritten = false;
            return listed_entry(page, listing, name, asWritten);
        }
        known->second = std::move(listing);
    }
    bool asWritten = false;
    return listed_entry(page, known->second, name, asWritten);
}

std::string current_directory() {
    return working_directory().value_or("/");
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

// The host path of the components under host from first on, each as written.
std::string joined(const std::string& host, const std::vector<Component>& parts,
                   std::size_t first = 0) {
    if (parts.size() <= first) {
        return host.empty() ? std::string("/") : host;
    }
    std::size_t size = host.size();
    for (std::size_t i = first; i < parts.size(); ++i) {
        size += parts[i].host.size() + 1;
    }
    std::string whole;
    whole.reserve(size);
    whole += host;
    for (std::size_t i = first; i < parts.size(); ++i) {
        whole += '/';
        whole += parts[i].host;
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

// The host names of a Windows path's components.
std::vector<Component> host_components(const CodePage& page, std::string_view rest) {
    std::vector<Component> parts;
    for (std::string_view raw : components(rest, &page)) {
        parts.push_back(component(page, raw));
    }
    return parts;
}

// Whether a component from first on is no text of the code page: a path that names one
// that is not on disk has no host path (there is no name to create it under).
bool unnameable(const std::vector<Component>& parts, std::size_t first) {
    return std::any_of(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end(),
                       [](const Component& part) { return !part.convertible; });
}

// The host path of a Windows path; found tells whether every component exists.
// NOLINTNEXTLINE(readability-function-size): long, one pass over the components read as a whole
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
    const CodePage& page = process_code_page();
    std::string host = std::move(*start);
    const std::vector<Component> parts = host_components(page, rest);
    // Most paths exist as written: one look at the whole path settles them.
    std::string whole = joined(host, parts);
    if (parts.empty()) {
        found = true;
        return whole;
    }
    // A directory already listed answers from its listing, the whole path included.
    const Component& last = parts.back();
    const std::string_view parentPath(whole.data(), whole.size() - last.host.size() - 1);
    bool asWritten = false;
    std::optional<std::string> listed;
    if (from_listing(page, parentPath.empty() ? std::string_view("/") : parentPath, last, asWritten,
                     listed)) {
        found = listed.has_value();
        if (!found && !last.convertible) {
            return std::nullopt;
        }
        if (!listed || asWritten) {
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
    if (auto match = find_ignoring_case(page, parent, last, parentIsDirectory)) {
        found = true;
        return parent + "/" + *match;
    }
    if (parentIsDirectory) {
        return last.convertible ? std::optional(whole) : std::nullopt;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string exact = host + "/" + parts[i].host;
        if (!exists(exact)) {
            bool isDirectory = false;
            if (auto match = find_ignoring_case(page, host, parts[i], isDirectory)) {
                host += "/" + *match;
                continue;
            }
            // Nothing below a missing component can exist.
            return unnameable(parts, i) ? std::nullopt : std::optional(joined(host, parts, i));
        }
        host = std::move(exact);
    }
    found = true;
    return host.empty() ? std::string("/") : host;
}

} // namespace

std::optional<std::string> host_path(std::string_view windowsPath) {
    bool found = false;
    return resolve(windowsPath, found);
}

DWORD path_error(std::string_view windowsPath) {
    std::string_view rest;
    if (windowsPath.empty() || !starting_directory(windowsPath, rest)) {
        return ERROR_PATH_NOT_FOUND;
    }
    const std::vector<Component> parts = host_components(process_code_page(), rest);
    return unnameable(parts, 0) ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
}

std::optional<std::string> host_path_first_guess(std::string_view windowsPath) {
    bool found = false;
    return resolve(windowsPath, found, Lookup::ListingOnly);
}

std::optional<std::string> host_path_not_as_written(std::string_view windowsPath) {
    bool found = false;
    return resolve(windowsPath, found, Lookup::NotAsWritten);
}

namespace {

// "L:" and the host names under the drive's directory in the code page, separated by
// backslashes; nothing when a name is UTF-8 that the code page cannot hold.
std::optional<std::string> drive_form(char letter, std::string_view tail) {
    const CodePage& page = process_code_page();
    std::string result = std::string(1, letter) + ":";
    for (std::string_view part : components(tail, nullptr)) {
        std::optional<std::string> name = code_page_name(page, part);
        if (!name) {
            return std::nullopt;
        }
        result += '\\';
        result += *name;
    }
    if (result.size() == 2) {
        result += '\\';
    }
    return result;
}

} // namespace

std::optional<std::string> code_page_name(std::string_view hostName) {
    return code_page_name(process_code_page(), hostName);
}

std::optional<std::string> windows_path(std::string_view hostPath) {
    std::string absolute(hostPath);
    if (absolute.empty() || absolute[0] != '/') {
        absolute = current_directory() + "/" + absolute;
    }
    std::string normal = "/";
    for (std::string_view part : components(absolute, nullptr)) {
        if (normal.size() > 1) {
            normal += '/';
        }
        normal += part;
    }
    char bestLetter = '\0';
    std::size_t bestLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        auto drive = drive_directory(letter);
        if (!drive) {
            continue;
        }
        std::vector<std::string> forms{*drive};
        auto canonical = canonical_path(*drive);
        if (canonical && *canonical != *drive) {
            forms.push_back(*canonical);
        }
        for (const std::string& form : forms) {
            std::string prefix = form == "/" ? std::string() : form;
            bool inside = normal == form || normal.compare(0, prefix.size() + 1, prefix + "/") == 0;
            if (inside && (bestLetter == '\0' || prefix.size() > bestLength)) {
                bestLength = prefix.size();
                bestLetter = letter;
            }
        }
    }
    if (bestLetter == '\0') {
        return std::nullopt;
    }
    return drive_form(bestLetter,
                      std::string_view(normal).substr(std::min(bestLength, normal.size())));
}

std::optional<std::string> windows_directory() {
    bool found = false;
    auto host = resolve("C:\\WINDOWS", found);
    if (!host) {
        return std::nullopt;
    }
    if (!found) {
        make_directories(*host);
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
