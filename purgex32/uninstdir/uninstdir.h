// How the uninstall extension finds its directory in the host's command line. The
// extension and the host uninstaller both link it, so the host reads the command line by
// the very rules the extension does.
#pragma once

#include <cstddef>
#include <windows.h>

// Every path, and the copy of the command line, lives in a buffer of the platform's path
// limit (MAX_PATH, 260 characters, terminator included): the longest text it takes is 259.
constexpr std::size_t kPathBufferSize = MAX_PATH;
constexpr std::size_t kLongestPath = kPathBufferSize - 1;

// 1 when the text's last character is c and not a double-byte character.
int LastCharIs(LPCSTR text, char c);

// Splits path (at most kLongestPath characters) at its last single-byte separator into
// directory (the separator included) and remainder; both buffers hold kPathBufferSize.
void SplitAtLastChar(LPCSTR path, LPSTR directory, LPSTR remainder, char separator);

// The uninstaller directory from the "-c" value of a command line, with its final
// backslash. 1 when "-c" was found; 0 and an empty directory when not, or when the
// command line does not fit a path buffer.
int GetUninstDir(LPCSTR commandLine, LPSTR directory);
