/*
 * Keeps the stack of open modal windows and runs the loop that waits on one of them.
 * run_modal_loop steps the view until its window is ended. When a step fails, the session is
 * marked abandoned and every open modal ends as if cancelled. Later loops then end at once, until
 * the last modal is popped and clears the mark.
 */
#include "user/modal.h"

#include <algorithm>
#include <vector>

#include "user/message_box_description.h"
#include "user/view.h"
#include "user/window.h"

namespace vorn::user {

namespace {

std::vector<HWND> s_modalStack;
bool s_abandoned = false;

void end_as_cancelled(Window& window) {
    if (window.ended) {
        return;
    }
    window.ended = true;
    if (window.windowClass == WindowClass::dialog) {
        window.endCode = IDCANCEL;
        return;
    }
    // A message box ends with its Escape answer, so a Yes/No box returns IDNO.
    window.endCode = describe_message_box(window.style).escapeAnswer;
}

} // namespace

void push_modal(HWND window) {
    s_modalStack.push_back(window);
}

void pop_modal(HWND window) {
    // Removal is by value, so a modal that is not on top can be popped without disturbing the
    // others.
    std::erase(s_modalStack, window);
    if (s_modalStack.empty()) {
        s_abandoned = false;
    }
}

HWND innermost_modal() {
    return s_modalStack.empty() ? nullptr : s_modalStack.back();
}

bool abandoned() {
    return s_abandoned;
}

void end_all_modal() {
    for (HWND handle : s_modalStack) {
        if (Window* window = find_window(handle)) {
            end_as_cancelled(*window);
        }
    }
}

void run_modal_loop(HWND handle) {
    View* view = current_view();
    for (;;) {
        Window* window = find_window(handle);
        if (!window || window->ended) {
            return;
        }
        if (s_abandoned || !view) {
            end_as_cancelled(*window);
            return;
        }
        // A failed step ends every open modal, not just this one, and the loop then returns on its
        // next check.
        if (!view->step()) {
            s_abandoned = true;
            end_all_modal();
        }
    }
}

} // namespace vorn::user
