// The trust rule for directories, walking every directory above the one given.
#include "secure/trusted_directory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn::secure {
namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

bool ours(const struct stat& info) {
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// A directory that only this user or root can change: under a sticky directory nobody
// else can rename or remove it either.
bool closed_directory(const struct stat& info) {
    return S_ISDIR(info.st_mode) && ours(info) && (info.st_mode & kOthersWrite) == 0;
}

// The absolute path, "." and empty components dropped and ".." taken lexically (the real
// path is walked as well).
std::vector<std::string> components_of(const std::string& path) {
    std::string absolute = path;
    if (path.empty() || path[0] != '/') {
        std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
        absolute = std::string(here ? here.get() : "") + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        std::size_t slash = absolute.find('/', start);
        if (slash == std::string::npos) {
            slash = absolute.size();
        }
        const std::string part = absolute.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    return parts;
}

// What is wrong with one directory on the way; below is what lies under it on the path
// (null for the last).
const char* wrong_with(const struct stat& info, const struct stat* below) {
    if (!S_ISDIR(info.st_mode)) {
        return "not a directory";
    }
    if (!ours(info)) {
        return "a directory owned by another user";
    }
    if ((info.st_mode & kOthersWrite) != 0) {
        const bool sticky = (info.st_mode & S_ISVTX) != 0;
        if (!sticky || !below || !closed_directory(*below)) {
            return "a directory writable by other users";
        }
    }
    return nullptr;
}

// Every directory from / down to the path's own, as the components lead; links are
// followed by stat when follow is set and otherwise judged themselves, the last one
// refused unless lastMayLink.
std::optional<std::string> walk(const std::vector<std::string>& parts, bool follow,
                                bool lastMayLink) {
    std::vector<std::string> paths{"/"};
    for (const std::string& part : parts) {
        paths.push_back((paths.back() == "/" ? "" : paths.back()) + "/" + part);
    }
    std::vector<struct stat> infos(paths.size());
    for (std::size_t at = 0; at < paths.size(); ++at) {
        const int status =
            follow ? ::stat(paths[at].c_str(), &infos[at]) : ::lstat(paths[at].c_str(), &infos[at]);
        if (status != 0) {
            return paths[at] + ": " + std::strerror(errno);
        }
    }
    for (std::size_t at = 0; at < paths.size(); ++at) {
        const bool last = at + 1 == paths.size();
        if (S_ISLNK(infos[at].st_mode)) {
            if (last && !lastMayLink) {
                return paths[at] + ": a symbolic link, not a directory";
            }
            if (!ours(infos[at])) {
                return paths[at] + ": a symbolic link owned by another user";
            }
            continue;
        }
        const struct stat* below =
            last || S_ISLNK(infos[at + 1].st_mode) ? nullptr : &infos[at + 1];
        if (const char* why = wrong_with(infos[at], below)) {
            return paths[at] + ": " + why;
        }
    }
    return std::nullopt;
}

// As the path was given, then as its real path goes.
std::optional<std::string> walk_both(const std::string& directory, bool lastMayLink) {
    if (auto why = walk(components_of(directory), false, lastMayLink)) {
        return why;
    }
    char real[PATH_MAX];
    if (!::realpath(directory.c_str(), real)) {
        return directory + ": " + std::strerror(errno);
    }
    return walk(components_of(real), true, true);
}

} // namespace

std::optional<std::string> untrusted_directory(const std::string& directory) {
    return walk_both(directory, false);
}

std::optional<std::string> untrusted_directory_of(const std::string& file) {
    const auto slash = file.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
    return walk_both(directory, true);
}

} // namespace vorn::secure
