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

#include "win32/base.h"

namespace vorn::kernel {

// $VORN_ROOT, or its default.
std::string root_directory();

// The host directory of a drive letter, or nothing when the letter is not mapped.
std::optional<std::string> drive_directory(char letter);

// Names on the host are UTF-8: each component of a Windows path is converted from the
// process code page. A name that an earlier version wrote as the code page's raw bytes is
// still found where the UTF-8 name does not exist (the UTF-8 name wins when both do). A
// component that is no text of the code page (an unmapped byte) has only its raw name.

// The host path of a Windows path (absolute, drive-relative or relative to the current
// directory). A component that does not exist with its exact case is looked up
// case-insensitively (of several names differing only in case, the one in capitals wins,
// then the one in small letters, then the first the directory lists); one that does not
// exist at all is kept as written. Nothing when the drive is not mapped or the path is
// empty.
std::optional<std::string> host_path(std::string_view windowsPath);

// Why a Windows path has no host path: ERROR_INVALID_NAME when a component is no text of
// the code page and not on disk as raw bytes, otherwise ERROR_PATH_NOT_FOUND.
DWORD path_error(std::string_view windowsPath);

// Where to try opening a Windows path first: what a remembered listing of its directory
// says, when one is still valid (one look at the directory), or else the path with every
// component as written, not looked at. Nothing as for host_path.
std::optional<std::string> host_path_first_guess(std::string_view windowsPath);

// host_path for a path whose as-written form was just found missing (an open of it failed),
// which is then not looked at again.
std::optional<std::string> host_path_not_as_written(std::string_view windowsPath);

// The name in the code page of a host file name: its UTF-8 in the code page, or the bytes
// themselves for a name an earlier version wrote raw; nothing for UTF-8 the code page
// cannot hold.
std::optional<std::string> code_page_name(std::string_view hostName);

// The Windows form of a host path, under the longest mapped drive directory that holds
// it ("C:\DIR\FILE"), in the code page; nothing when no drive holds it or a name in it is
// UTF-8 that the code page cannot hold.
std::optional<std::string> windows_path(std::string_view hostPath);

// The host path of C:\WINDOWS, created (with its parents) when missing.
std::optional<std::string> windows_directory();

// The directories of a colon-separated search list such as VORN_DRIVER_PATH, in order,
// empty entries left out.
std::vector<std::string> search_path_directories(std::string_view list);

} // namespace vorn::kernel
