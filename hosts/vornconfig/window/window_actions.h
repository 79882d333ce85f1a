// What the main window's actions come to, in words for its info bar: each runs the same
// workflow as the terminal command (workflows.h), so the window, the menu and the commands
// tell the same story.
#pragma once

#include <string>

#include "../workflows.h"

namespace vornconfig {

// What the window tells in its info bar.
struct Told {
    enum Tone { nothing, info, warning, error };
    Tone tone = nothing;
    std::string text;
};

// A workflow's result as the window tells it: done says what was done (and any warning
// lines after it), a failure its lines, a cancel nothing.
Told told(const WorkflowResult& result, const std::string& done);

// The value of the result named name, or "".
std::string result_value(const WorkflowResult& result, const std::string& name);

} // namespace vornconfig
