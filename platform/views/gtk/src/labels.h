// Which static text names a control for a screen reader, as the platform's accessibility
// layer finds it: the label just before the control in the template; for a control without
// one (a list under a prompt), the nearest text before it that labels nothing else.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "user/window.h"

namespace vorn::views::gtk {

struct ControlInfo {
    user::WindowClass windowClass;
    std::string_view text;
};

// For each control in template order, the index of its label; none for the labels
// themselves, buttons (their own text names them) and controls without one.
std::vector<std::optional<std::size_t>> label_indices(const std::vector<ControlInfo>& controls);

} // namespace vorn::views::gtk
