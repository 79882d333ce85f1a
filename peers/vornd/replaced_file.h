// The packet service's own files (the guarded addresses, the status) replaced whole: a
// reader sees the old text or the new, after a power cut the disk holds one of them, and
// nothing planted at the file's name or beside it (a link, another file) is written
// through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::packet {

// Writes text to a new file of its own in path's directory (created exclusively, mode
// 0644), syncs it, and renames it over path; a link at path is replaced, not followed.
// Why it failed, as "PATH: reason" (nothing changed then); nothing when it was replaced.
std::optional<std::string> replace_file(const std::string& path, std::string_view text);

} // namespace vorn::packet
