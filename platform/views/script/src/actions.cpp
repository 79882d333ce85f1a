/*
 * Splits a script into lines and each line into a verb and its arguments. Words are separated by
 * spaces, tabs or carriage returns. A quoted word runs to its closing quote and takes backslash
 * escapes, and a # outside quotes ends the line. Lines with neither a verb nor a fault are
 * dropped, and each Action keeps the line number it came from.
 */
#include "actions.h"

#include <cctype>
#include <cstdlib>

namespace vorn::views {

namespace {

bool space(char c) {
    // Counting \r as space lets CRLF lines end cleanly.
    return c == ' ' || c == '\t' || c == '\r';
}

// \x and one or two hexadecimal digits, from just after the x.
bool hex_escape(std::string_view line, std::size_t& at, user::Text& text) {
    // Three chars leave a NUL after at most two digits, so strtol stops there.
    char digits[3] = {};
    std::size_t count = 0;
    while (at < line.size() && count < 2 && std::isxdigit(static_cast<unsigned char>(line[at]))) {
        digits[count++] = line[at++];
    }
    if (count == 0) {
        return false;
    }
    // \x41 gives byte 0x41; in \x4g only the 4 is read, giving 0x04, and g is kept as text.
    text += static_cast<char>(std::strtol(digits, nullptr, 16));
    return true;
}

// Reads a quoted text from just after its opening quote; false when it is not closed.
bool unquote(std::string_view line, std::size_t& at, user::Text& text, std::string& fault) {
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash as the last character falls through to the "not closed" fault.
        if (at >= line.size()) {
            break;
        }
        const char e = line[at++];
        switch (e) {
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '\\':
        case '"':
        case '\'':
            text += e;
            break;
        case 'x':
            if (!hex_escape(line, at, text)) {
                fault = "\\x needs hexadecimal digits";
                return false;
            }
            break;
        default:
            fault = std::string("unknown escape \\") + e;
            return false;
        }
    }
    if (fault.empty()) {
        fault = "text is not closed";
    }
    return false;
}

Action read_line(std::string_view line, int number) {
    // Starts with no verb and no fault, so an empty or comment-only line stays that way and
    // read_actions drops it.
    Action action{number, "", {}, ""};
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && space(line[at])) {
            ++at;
        }
        if (at >= line.size() || line[at] == '#') {
            break;
        }
        // Quoting is decided by the first character only; a quote inside an unquoted word is kept
        // as text.
        Argument argument{user::Text(), line[at] == '"'};
        if (argument.quoted) {
            ++at;
            if (!unquote(line, at, argument.value, action.fault)) {
                // On a fault, the action returns with the verb and whatever arguments were read so
                // far.
                return action;
            }
        } else {
            while (at < line.size() && !space(line[at])) {
                argument.value += line[at++];
            }
        }
        if (action.verb.empty() && !argument.quoted) {
            action.verb.assign(argument.value.data(), argument.value.size());
        } else if (action.verb.empty()) {
            action.fault = "a line starts with an action, not a text";
            return action;
        } else {
            action.arguments.push_back(std::move(argument));
        }
    }
    return action;
}

} // namespace

std::vector<Action> read_actions(std::string_view source) {
    std::vector<Action> actions;
    std::size_t start = 0;
    int number = 0;
    while (start <= source.size()) {
        const std::size_t end = source.find('\n', start);
        const std::string_view line = source.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ++number;
        Action action = read_line(line, number);
        if (!action.verb.empty() || !action.fault.empty()) {
            actions.push_back(std::move(action));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return actions;
}

} // namespace vorn::views
