// The pending-operations store: one line per delayed operation, in order, and the next
// start's progress records.
#include "kernel/pending.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "kernel/locked_file.h"
#include "kernel/paths.h"
#include "win32/fileops.h"

namespace vorn::kernel {
namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Tab, newline and every other byte below 0x20, plus DEL, count as control characters, so a field
// holding one could split or end a store line when written back.
bool has_control(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// Splits on every tab, so empty fields are kept: "a\t\tb" gives three parts with an empty middle
// one, a line with no tab gives one part, and a trailing tab gives a trailing empty part.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto tab = line.find('\t');
        parts.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return parts;
        }
        line.remove_prefix(tab + 1);
    }
}

// Accepts only a whole positive decimal with no leading zero; empty text fails inside from_chars,
// so front() is reached only for non-empty text.
std::optional<std::size_t> line_number(std::string_view text) {
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
        text.front() == '0') {
        return std::nullopt;
    }
    return value;
}

// Lines that match no form keep the kind a fresh StoreLine has, with their text and number still
// recorded.
StoreLine read_line(std::string_view line, std::size_t number) {
    StoreLine read;
    read.number = number;
    read.text = line;
    std::vector<std::string_view> parts = fields(line);
    // An operation line is eight hex flag digits, a non-empty source and a destination field that
    // may be empty: "0000001A\tC:\\a\t" gives flags 0x1A and no destination.
    if (parts.size() == 3 && parts[0].size() == 8 &&
        std::all_of(parts[0].begin(), parts[0].end(), is_hex) && !parts[1].empty() &&
        !has_control(parts[1]) && !has_control(parts[2])) {
        read.kind = StoreLine::Kind::Operation;
        std::from_chars(parts[0].data(), parts[0].data() + 8, read.operation.flags, 16);
        read.operation.source = parts[1];
        if (!parts[2].empty()) {
            read.operation.destination = std::string(parts[2]);
        }
        return read;
    }
    static const std::map<std::string_view, StoreLine::Kind> kRecords = {
        {"begin", StoreLine::Kind::Begin},
        {"done", StoreLine::Kind::Done},
        {"failed", StoreLine::Kind::Failed}};
    // fields always returns at least one part, so parts[0] is safe to look up here.
    auto record = kRecords.find(parts[0]);
    if (parts.size() == 2 && record != kRecords.end()) {
        if (auto target = line_number(parts[1]); target && *target < number) {
            read.kind = record->second;
            read.target = *target;
        }
        return read;
    }
    if (parts.size() == 3 && parts[0] == "imported" && !parts[2].empty()) {
        read.kind = StoreLine::Kind::Imported;
        // Only the two fields after the "imported" tag are kept, joined by a tab.
        read.text = std::string(parts[1]) + '\t' + std::string(parts[2]);
    }
    return read;
}

} // namespace

std::string pending_operations_path() {
    return root_directory() + "/pending-operations";
}

// Lines are numbered from 1. Text after the last newline is kept as tornTail and not parsed:
// "a\nb" gives one line, completeLength 2 and tornTail "b".
StoreContents parse_pending_store(std::string_view contents) {
    StoreContents store;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < contents.size()) {
        auto end = contents.find('\n', start);
        if (end == std::string_view::npos) {
            store.tornTail = std::string(contents.substr(start));
            break;
        }
        store.lines.push_back(read_line(contents.substr(start, end - start), ++number));
        start = end + 1;
        store.completeLength = start;
    }
    return store;
}

std::optional<std::string> format_operation(const PendingOperation& operation) {
    const std::string destination = operation.destination.value_or("");
    // A present but empty destination is refused because an empty third field reads back as no
    // destination at all.
    if (operation.source.empty() || has_control(operation.source) || has_control(destination) ||
        (operation.destination && destination.empty())) {
        return std::nullopt;
    }
    char flags[16];
    // Eight uppercase hex digits, the width read_line requires; the 16-byte buffer holds them and
    // the terminating NUL.
    std::snprintf(flags, sizeof flags, "%08X", static_cast<unsigned>(operation.flags));
    return std::string(flags) + '\t' + operation.source + '\t' + destination + '\n';
}

bool append_pending_operation(const PendingOperation& operation) {
    auto line = format_operation(operation);
    if (!line) {
        // Any line format_operation refuses is reported to the caller as an invalid name.
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return append_locked(pending_operations_path(), *line);
}

// Returns, in store order, each operation line that no later done or failed record names; a begin
// record does not finish one, and an unreadable file yields an empty list.
std::vector<PendingOperation> read_pending_operations() {
    LockedFile file(pending_operations_path(), false);
    std::string contents;
    if (!file.is_open() || !file.read_all(contents)) {
        return {};
    }
    StoreContents store = parse_pending_store(contents);
    // Sized one past the line count so 1-based line numbers index it directly; every target is
    // below its own record's number, so it stays in range.
    std::vector<bool> finished(store.lines.size() + 1, false);
    for (const StoreLine& line : store.lines) {
        if (line.kind == StoreLine::Kind::Done || line.kind == StoreLine::Kind::Failed) {
            finished[line.target] = true;
        }
    }
    std::vector<PendingOperation> operations;
    for (const StoreLine& line : store.lines) {
        if (line.kind == StoreLine::Kind::Operation && !finished[line.number]) {
            operations.push_back(line.operation);
        }
    }
    return operations;
}

} // namespace vorn::kernel
