// The pending-operations store: delayed moves and deletions, carried out at the next start.
//
// $VORN_ROOT/pending-operations, one line per entry, each ended by a line feed:
//
//   00000004<TAB>C:\DIR\SOURCE<TAB>C:\DIR\DESTINATION   an operation (flags in eight
//                                                        hexadecimal digits; an empty
//                                                        destination deletes the source)
//   begin<TAB>N                                          the next start began operation N
//   done<TAB>N / failed<TAB>N                            ... and finished it
//   imported<TAB>C:\WINDOWS\WININIT.INI<TAB>FINGERPRINT  the renames of that file follow
//
// N is the line number of the operation. Lines are only ever appended, never changed, so
// line numbers stay; the next start empties the store once everything in it is finished.
// Paths are full Windows paths, which hold no control character. Every access takes an
// exclusive lock (flock) on the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/base.h"

namespace vorn::kernel {

struct PendingOperation {
    DWORD flags = 0;
    std::string source;
    std::optional<std::string> destination; // none: delete the source
};

struct StoreLine {
    enum class Kind { Operation, Begin, Done, Failed, Imported, Unreadable };
    Kind kind = Kind::Unreadable;
    std::size_t number = 0;     // the line number, from 1
    PendingOperation operation; // Kind::Operation
    std::size_t target = 0;     // Begin, Done, Failed: the operation's line number
    std::string text;           // Imported: the fingerprint; Unreadable: the line itself
};

struct StoreContents {
    std::vector<StoreLine> lines;
    // A last line without its line end: written by a writer that died, or cut short by a
    // full disk. It is never an operation; the bytes before it are completeLength.
    std::optional<std::string> tornTail;
    std::size_t completeLength = 0;
};

std::string pending_operations_path();

// The store's text read line by line (a store can hold anything after a crash).
StoreContents parse_pending_store(std::string_view contents);

// One operation as its line, line end included. Nothing when a path is empty or holds a
// control character, which the line format cannot carry.
std::optional<std::string> format_operation(const PendingOperation& operation);

// Appends one operation durably; false with the last error set (and the store exactly as
// it was) when it could not be written whole.
bool append_pending_operation(const PendingOperation& operation);

// The operations not yet finished by a start, in order, without taking them.
std::vector<PendingOperation> read_pending_operations();

} // namespace vorn::kernel
