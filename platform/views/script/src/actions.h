// Script lines split into actions: a verb and its arguments, with the line they are on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "user/wiping.h"

namespace vorn::views {

// A script's texts may be passwords: they are kept as the model keeps its texts.
struct Argument {
    user::Text value;
    bool quoted;
};

struct Action {
    int line;
    std::string verb;
    std::vector<Argument> arguments;
    std::string fault; // why the line could not be read; empty when it could
};

// One action per line that is not empty or a comment.
std::vector<Action> read_actions(std::string_view source);

} // namespace vorn::views
