/*
 * Gives each edit, combo box and list view the index of the static text that labels it, and every
 * other control none. The non-empty text just before the control wins. Failing that, the nearest
 * earlier text wins, provided the control right after it does not itself take a label.
 */
#include "labels.h"

namespace vorn::views::gtk {

namespace {

bool needs_label(user::WindowClass windowClass) {
    return windowClass == user::WindowClass::edit || windowClass == user::WindowClass::combo_box ||
           windowClass == user::WindowClass::list_view;
}

bool is_text(const ControlInfo& control) {
    return control.windowClass == user::WindowClass::static_text && !control.text.empty();
}

} // namespace

std::vector<std::optional<std::size_t>> label_indices(const std::vector<ControlInfo>& controls) {
    std::vector<std::optional<std::size_t>> labels(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!needs_label(controls[i].windowClass)) {
            continue;
        }
        if (i > 0 && is_text(controls[i - 1])) {
            labels[i] = i - 1;
            continue;
        }
        for (std::size_t j = i; j-- > 0;) {
            // With text, edit, list, the list gets none: text 0 is skipped because the edit after
            // it takes it.
            const bool labelsNext =
                j + 1 < controls.size() && needs_label(controls[j + 1].windowClass);
            if (is_text(controls[j]) && !labelsNext) {
                labels[i] = j;
                break;
            }
        }
    }
    return labels;
}

} // namespace vorn::views::gtk
