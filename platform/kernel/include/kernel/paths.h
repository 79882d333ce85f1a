// The drive and path namespace: Windows paths onto host directories and back.
//
// C: is $VORN_ROOT/drive_c and Z: is / unless VORN_DRIVE_<L> says otherwise; VORN_ROOT
// defaults to $XDG_DATA_HOME/vorn or ~/.local/share/vorn. Read from the environment on
// every call, so a process (or a test) may change it at any time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::kernel {

// $VORN_ROOT, or its default.
std::string root_directory();

// The host directory of a drive letter, or nothing when the letter is not mapped.
std::optional<std::string> drive_directory(char letter);

// The host path of a Windows path (absolute, drive-relative or relative to the current
// directory). A component that does not exist with its exact case is looked up
// case-insensitively (of several names differing only in case, the one in capitals wins,
// then the one in small letters, then the first the directory lists); one that does not
// exist at all is kept as written. Nothing when the drive is not mapped or the path is
// empty.
std::optional<std::string> host_path(std::string_view windowsPath);

// Where to try opening a Windows path first: what a remembered listing of its directory
// says, when one is still valid (one look at the directory), or else the path with every
// component as written, not looked at. Nothing as for host_path.
std::optional<std::string> host_path_first_guess(std::string_view windowsPath);

// host_path for a path whose as-written form was just found missing (an open of it failed),
// which is then not looked at again.
std::optional<std::string> host_path_not_as_written(std::string_view windowsPath);

// The Windows form of a host path, under the longest mapped drive directory that holds
// it ("C:\DIR\FILE"); nothing when no drive holds it.
std::optional<std::string> windows_path(std::string_view hostPath);

// The host path of C:\WINDOWS, created (with its parents) when missing.
std::optional<std::string> windows_directory();

// The directories of a colon-separated search list such as VORN_DRIVER_PATH, in order,
// empty entries left out.
std::vector<std::string> search_path_directories(std::string_view list);

} // namespace vorn::kernel
