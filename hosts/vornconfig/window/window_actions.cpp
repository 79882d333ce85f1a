#include "window_actions.h"

namespace vornconfig {

namespace {

// Lines are written as the terminal shows them: each a sentence once it has its capital.
std::string sentences(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        std::string sentence = line;
        if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') {
            sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
        }
        if (!sentence.empty() && sentence.back() != '.') {
            sentence += '.';
        }
        text += (text.empty() ? "" : "\n") + sentence;
    }
    return text;
}

} // namespace

Told told(const WorkflowResult& result, const std::string& done) {
    switch (result.status) {
    case Status::done:
        if (result.lines.empty()) {
            return {done.empty() ? Told::nothing : Told::info, done};
        }
        return {Told::warning, done + (done.empty() ? "" : "\n") + sentences(result.lines)};
    case Status::cancelled:
        return {};
    case Status::failed:
        break;
    }
    return {Told::error,
            result.lines.empty() ? std::string("The action failed.") : sentences(result.lines)};
}

std::string result_value(const WorkflowResult& result, const std::string& name) {
    for (const auto& [valueName, value] : result.values) {
        if (valueName == name) {
            return value;
        }
    }
    return "";
}

} // namespace vornconfig
