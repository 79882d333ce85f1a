// The few host file-system steps the kernel takes besides its own file objects, on plain
// POSIX calls. Neither streams nor std::filesystem: with the C++ runtime linked in, their
// library parts bring the whole locale machinery along, which was most of the kernel's
// code and paid for in memory by every program at its start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::kernel {

// All of data written to the descriptor, through interruptions and short writes; false with
// errno set when it cannot be (ENOSPC when the system takes no more).
bool write_all(int descriptor, std::string_view data);

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::string& path);

// The directory a path is in: "/" for a name in the root, "" for a bare name.
std::string parent_directory(const std::string& path);

// Makes a directory and every missing one above it (as mkdir -p); true when it is there.
bool make_directories(const std::string& path);

// The process's working directory; nothing when it has none (it was removed).
std::optional<std::string> working_directory();

// The path with every link and "." or ".." resolved; nothing when it does not exist.
std::optional<std::string> canonical_path(const std::string& path);

// Copies a regular file's bytes and permissions over `to` (made or replaced). On failure
// returns false with errno set; copying a file onto itself fails with EEXIST.
bool copy_file_over(const std::string& from, const std::string& to);

} // namespace vorn::kernel
