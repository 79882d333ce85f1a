/*
 * Turns a typed file-name answer into a host path and sorts it into one of four kinds: pattern,
 * folder, existing file or missing file. host_of resolves the answer against the current folder.
 * last_component takes the last name as typed, and kind_of asks the host file system for the file
 * type through stat. A wildcard in the last name is decided before any lookup, and a folder is
 * decided before the default extension is tried. An answer that cannot be resolved yields a
 * default FileAnswer.
 */
#include "user/file_answer.h"

#include <cstdlib>
#include <sys/stat.h>

#include "kernel/paths.h"

namespace vorn::user {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string_view last_component(std::string_view path) {
    // A colon counts as a separator, so a drive-relative "C:name" gives "name".
    const std::size_t at = path.find_last_of("\\/:");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string host_parent(const std::string& host) {
    const std::size_t at = host.find_last_of('/');
    // A path with no slash, or with only its leading one, has the root as its parent: "/tmp" gives
    // "/" and "/tmp/a" gives "/tmp".
    return at == std::string::npos || at == 0 ? std::string("/") : host.substr(0, at);
}

std::optional<std::string> host_of(std::string_view answer, const std::string& folder) {
    if (answer.empty()) {
        return std::nullopt;
    }
    if (answer[0] == '/') {
        return std::string(answer);
    }
    // A home-relative answer resolves only when HOME is set and absolute: "~/a" with HOME "/h"
    // becomes "/h/a".
    if (answer.substr(0, 2) == "~/") {
        const char* home = std::getenv("HOME");
        return home && *home == '/'
                   ? std::optional<std::string>(home + std::string(answer.substr(1)))
                   : std::nullopt;
    }
    // A colon as the second character marks a drive-qualified path, which goes to the kernel's
    // translation as given.
    if (answer.size() >= 2 && answer[1] == ':') {
        return kernel::host_path(answer);
    }
    // A rooted answer without a drive takes the folder's first two characters as its prefix:
    // folder "C:\work" and "\x" give "C:\x".
    if (is_separator(answer[0])) {
        return kernel::host_path(folder.substr(0, 2) + std::string(answer));
    }
    // Anything else is relative to the folder and is joined to it with a backslash before
    // translation.
    return kernel::host_path(folder + "\\" + std::string(answer));
}

int kind_of(const std::string& host) {
    struct stat info {};
    // Zero stands for a path that stat cannot reach, which callers treat as missing.
    return ::stat(host.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & S_IFMT) : 0;
}

} // namespace

FileAnswer read_file_answer(std::string_view answer, const std::string& folder,
                            const std::string& defaultExtension) {
    const std::optional<std::string> host = host_of(answer, folder);
    if (!host) {
        return {};
    }
    const std::string_view last = last_component(answer);
    // A pattern names no single file, so the answer becomes the folder that holds it.
    if (last.find_first_of("*?") != std::string_view::npos) {
        return {FileAnswer::Kind::pattern, host_parent(*host)};
    }
    const int kind = kind_of(*host);
    if (kind == S_IFDIR) {
        return {FileAnswer::Kind::folder, *host};
    }
    // The default extension is tried only when the last typed name has no dot. With "txt",
    // "report" is looked up as "report.txt" and counts as a file only if that path exists and is
    // not a folder, even when plain "report" exists.
    if (!defaultExtension.empty() && last.find('.') == std::string_view::npos) {
        const std::optional<std::string> extended =
            host_of(std::string(answer) + "." + defaultExtension, folder);
        if (!extended) {
            return {};
        }
        return {kind_of(*extended) != 0 && kind_of(*extended) != S_IFDIR
                    ? FileAnswer::Kind::file
                    : FileAnswer::Kind::missing,
                *extended};
    }
    return {kind != 0 ? FileAnswer::Kind::file : FileAnswer::Kind::missing, *host};
}

} // namespace vorn::user
