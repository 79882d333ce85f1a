/*
 * Builds the C function table through which the loader drives a user::View. Each entry casts the
 * opaque pointer back to the view, turns plain snapshot data into the view's C++ types and runs
 * the view's call inside guarded, so no exception reaches the C caller. A failing call either
 * yields its fallback or is dropped. destroy deletes the view, so no entry may be called after it.
 */
#include "view_table.h"

#include <cstring>
#include <string>

#include "user/view.h"

namespace vorn::views::gtk {

namespace {

user::View& view_of(void* view) {
    return *static_cast<user::View*>(view);
}

// Runs a call of the loader's; what it throws ends there, as fallback.
template <typename Call, typename Result> Result guarded(Call call, Result fallback) noexcept {
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

template <typename Call> void guarded(Call call) noexcept {
    try {
        call();
    } catch (...) {
        // The view goes on; the model learns nothing of a drawing that failed.
    }
}

void destroy(void* view) noexcept {
    delete static_cast<user::View*>(view);
}

bool step(void* view) noexcept {
    // A step that throws reports false, the same as a step that returns false.
    return guarded([&] { return view_of(view).step(); }, false);
}

void dialog_opened(void* view, HWND dialog) noexcept {
    guarded([&] { view_of(view).dialog_opened(dialog); });
}

void dialog_closed(void* view, HWND dialog, INT_PTR code) noexcept {
    guarded([&] { view_of(view).dialog_closed(dialog, code); });
}

void focus_changed(void* view, HWND control) noexcept {
    guarded([&] { view_of(view).focus_changed(control); });
}

void message_box_opened(void* view, const MessageBoxSnapshot* box) noexcept {
    guarded([&] {
        // Text and caption are built as strings from their stated lengths, so the view keeps them
        // after the snapshot is gone.
        view_of(view).message_box_opened({box->owner, std::string(box->text, box->textLength),
                                          std::string(box->caption, box->captionLength), box->style,
                                          box->description});
    });
}

void beep(void* view, UINT type) noexcept {
    guarded([&] { view_of(view).beep(type); });
}

void cursor_changed(void* view, bool wait) noexcept {
    guarded([&] { view_of(view).cursor_changed(wait); });
}

void help_shown(void* view, HWND window, UINT command, ULONG_PTR data) noexcept {
    guarded([&] { view_of(view).help_shown(window, command, data); });
}

void menu_shown(void* view, HWND control) noexcept {
    guarded([&] { view_of(view).menu_shown(control); });
}

user::FileDialogInfo file_dialog_of(const FileDialogSnapshot& snapshot) {
    user::FileDialogInfo info;
    info.save = snapshot.save;
    info.initialName = snapshot.initialName;
    info.folder = snapshot.folder;
    // Only the first filterCount entries of filters are read.
    for (std::size_t i = 0; i < snapshot.filterCount; ++i) {
        info.filters.push_back({snapshot.filters[i].label, snapshot.filters[i].pattern});
    }
    info.defaultExtension = snapshot.defaultExtension;
    info.flags = snapshot.flags;
    return info;
}

long choose_file(void* view, const FileDialogSnapshot* info, char* out,
                 std::size_t capacity) noexcept {
    return guarded(
        [&] {
            const std::optional<std::string> answer =
                view_of(view).choose_file(file_dialog_of(*info));
            // No answer, or one that would not fit together with its NUL, gives -1: a 10-character
            // path needs a capacity of 11.
            if (!answer || answer->size() >= capacity) {
                return -1L;
            }
            // The NUL is copied too; the returned length leaves it out.
            std::memcpy(out, answer->c_str(), answer->size() + 1);
            return static_cast<long>(answer->size());
        },
        -1L);
}

} // namespace

ViewModuleTable view_table(user::View* view) {
    // Aggregate initialization fills the fields by position, so this order must follow the
    // declaration of ViewModuleTable.
    return ViewModuleTable{kModelAccessVersion,
                           sizeof(ViewModuleTable),
                           view,
                           destroy,
                           step,
                           dialog_opened,
                           dialog_closed,
                           focus_changed,
                           message_box_opened,
                           beep,
                           cursor_changed,
                           help_shown,
                           menu_shown,
                           choose_file};
}

} // namespace vorn::views::gtk
