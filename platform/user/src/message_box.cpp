/*
 * Shows MessageBoxA as a modal window. It creates a message-box window, pushes it as the innermost
 * modal and disables the owner. It then tells the view about the box and runs the modal loop until
 * an answer ends it, returning that answer, or 0 when there is no view.
 */
#include "user/modal.h"
#include "user/view.h"
#include "user/window.h"

using vorn::user::find_window;
using vorn::user::Window;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    vorn::user::View* view = vorn::user::current_view();
    if (!view) {
        return 0;
    }
    Window& box = vorn::user::create_window(vorn::user::WindowClass::message_box, nullptr);
    box.text = text ? text : "";
    box.style = type;
    box.caption = caption ? caption : "Error";
    box.owner = owner;
    const HWND handle = box.handle;
    vorn::user::push_modal(handle);
    // EnableWindow reports whether the owner was already disabled, so the owner is enabled again
    // only if this call disabled it.
    const BOOL ownerWasDisabled = owner ? EnableWindow(owner, FALSE) : FALSE;
    struct Close {
        HWND box;
        HWND owner;
        BOOL ownerWasDisabled;
        // The box is destroyed, popped and its owner re-enabled on every way out of the function.
        ~Close() {
            vorn::user::destroy_window(box);
            vorn::user::pop_modal(box);
            if (owner && !ownerWasDisabled) {
                EnableWindow(owner, TRUE);
            }
        }
    } close{handle, owner, ownerWasDisabled};

    view->message_box_opened(
        {owner, text ? text : "", box.caption, type, vorn::user::describe_message_box(type)});
    vorn::user::run_modal_loop(handle);
    // endCode is read before close's destructor destroys the window.
    return static_cast<int>(find_window(handle)->endCode);
}
