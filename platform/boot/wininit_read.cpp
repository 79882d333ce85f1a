// Reading the 95 family's start-up renames: every line dest=src of a [Rename] section
// moves src over dest, NUL=src deletes src, in the order of the lines. CR, LF and CRLF
// each end a line. Zero bytes at the end of the file (left by an editor that grew it) are
// nothing; text after a zero byte, and any line that cannot be carried out, is reported.
#include <strings.h>

#include "boot.h"

namespace vorn::boot {
namespace {

const char kWinInitName[] = "C:\\WINDOWS\\WININIT.INI";

std::string_view trim(std::string_view text) {
    const char* blanks = " \t";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string problem(std::size_t number, const char* why, std::string_view line) {
    return "line " + std::to_string(number) + " of " + kWinInitName + ": " + why + ": " +
           std::string(line);
}

// One line of a [Rename] section as an operation, or the reason it is none.
const char* read_rename(std::string_view line, vorn::kernel::PendingOperation& operation) {
    auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return "not a rename";
    }
    std::string destination(trim(line.substr(0, equals)));
    std::string source(trim(line.substr(equals + 1)));
    if (source.empty() || destination.empty()) {
        return "a rename needs both names";
    }
    if (::strcasecmp(destination.c_str(), "NUL") == 0) {
        operation.flags = 0;
        operation.destination.reset();
    } else {
        operation.flags = MOVEFILE_REPLACE_EXISTING;
        operation.destination = destination;
    }
    operation.source = source;
    if (!vorn::kernel::format_operation(operation)) {
        return "a name holds a control character";
    }
    return nullptr;
}

} // namespace

WinInitRenames read_wininit(std::string_view text) {
    WinInitRenames renames;
    auto zero = text.find('\0');
    if (zero != std::string_view::npos) {
        if (text.find_first_not_of('\0', zero) != std::string_view::npos) {
            renames.problems.push_back(std::string(kWinInitName) +
                                       ": text after the zero byte at " + "offset " +
                                       std::to_string(zero) + " is not read");
        }
        text = text.substr(0, zero);
    }
    enum class Section { None, Rename, Other } section = Section::None;
    std::size_t number = 0;
    while (!text.empty()) {
        auto end = text.find_first_of("\r\n");
        std::string_view raw = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }
        ++number;
        std::string_view line = trim(raw);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            bool rename = line.size() >= 8 && ::strncasecmp(line.data(), "[Rename]", 8) == 0;
            section = rename ? Section::Rename : Section::Other;
            continue;
        }
        if (section == Section::Other) {
            continue; // another section's lines are for someone else
        }
        if (section == Section::None) {
            renames.problems.push_back(problem(number, "outside any section", line));
            continue;
        }
        vorn::kernel::PendingOperation operation;
        if (const char* why = read_rename(line, operation)) {
            renames.problems.push_back(problem(number, why, line));
        } else {
            renames.operations.push_back(operation);
        }
    }
    return renames;
}

} // namespace vorn::boot
