// The model's side of the module table: each entry turns C data into a call of the model
// and its answer back into C data; nothing thrown gets past it.
#include "model_table.h"

#include <cstring>
#include <optional>
#include <string>

#include "kernel/codepage.h"
#include "kernel/paths.h"
#include "user/file_filter_match.h"
#include "user/modal.h"

namespace vorn::views {

namespace {

using user::InputResult;
using user::Window;

// Runs an entry of the table; false (or the fallback) when the model threw.
template <typename Call, typename Result> Result guarded(Call call, Result fallback) noexcept {
    // The call's value passes through unchanged. An exception of any type yields fallback, so the
    // noexcept entries never let one reach the module's C code.
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

// Reduces the model's result to the bool the C table carries; the refusal's text is dropped.
bool accepted(const InputResult& result) {
    return result.ok();
}

// Fills out with the window's fields and the counts of its children, items, columns and rows,
// which bound the indices that child, item, heading and cell accept. The text pointer is the
// window's own buffer, not a copy, with its size beside it. An unknown handle or a null out gives
// false.
bool snapshot(HWND handle, WindowSnapshot* out) noexcept {
    const Window* window = user::find_window(handle);
    if (!window || !out) {
        return false;
    }
    *out = WindowSnapshot{window->handle,         window->windowClass,     window->id,
                          window->style,          window->exStyle,         window->rect,
                          window->parent,         window->owner,           window->focus,
                          window->ended ? 1 : 0,  window->text.data(),     window->text.size(),
                          window->limit,          window->selStart,        window->selEnd,
                          window->selection,      window->children.size(), window->items.size(),
                          window->columns.size(), window->rows.size()};
    return true;
}

HWND child(HWND parent, std::size_t index) noexcept {
    const Window* window = user::find_window(parent);
    // Null for an unknown parent or for an index past the last child.
    return window && index < window->children.size() ? window->children[index] : nullptr;
}

// Hands back the model's own string, terminated by c_str, and writes its size only when length is
// given.
const char* text_out(const std::string& text, std::size_t* length) {
    if (length) {
        *length = text.size();
    }
    return text.c_str();
}

const char* item(HWND combo, std::size_t index, std::size_t* length) noexcept {
    const Window* window = user::find_window(combo);
    return window && index < window->items.size() ? text_out(window->items[index], length)
                                                  : nullptr;
}

const char* heading(HWND list, std::size_t column, std::size_t* length, int* width) noexcept {
    const Window* window = user::find_window(list);
    if (!window || column >= window->columns.size()) {
        return nullptr;
    }
    // width is written only when it is asked for and the column exists.
    if (width) {
        *width = window->columns[column].width;
    }
    return text_out(window->columns[column].heading, length);
}

const char* cell(HWND list, std::size_t row, std::size_t column, std::size_t* length) noexcept {
    const Window* window = user::find_window(list);
    // Each row is checked on its own, since rows may hold different numbers of cells.
    if (!window || row >= window->rows.size() || column >= window->rows[row].size()) {
        return nullptr;
    }
    return text_out(window->rows[row][column], length);
}

bool click(int id) noexcept {
    return guarded([&] { return accepted(user::click(id)); }, false);
}

// Typed or pasted text may be a password: the model reads it where the view keeps it, in
// memory for secrets, and makes no copy of its own.
bool type_text(int id, const char* text, std::size_t length) noexcept {
    return guarded([&] { return accepted(user::type_text(id, std::string_view(text, length))); },
                   false);
}

bool paste_text(int id, const char* text, std::size_t length) noexcept {
    return guarded([&] { return accepted(user::paste_text(id, std::string_view(text, length))); },
                   false);
}

bool erase_text(int id, bool forward) noexcept {
    return guarded([&] { return accepted(user::erase_text(id, forward)); }, false);
}

bool press_key(user::Key key, char letter) noexcept {
    return guarded([&] { return accepted(user::press_key(key, letter)); }, false);
}

bool press_close() noexcept {
    return guarded([] { return accepted(user::press_close()); }, false);
}

bool press_help() noexcept {
    return guarded([] { return accepted(user::press_help()); }, false);
}

// A null id names no control and becomes std::nullopt.
bool right_click(const int* id) noexcept {
    return guarded(
        [&] { return accepted(user::right_click(id ? std::optional<int>(*id) : std::nullopt)); },
        false);
}

bool move_mouse(int x, int y) noexcept {
    return guarded([&] { return accepted(user::move_mouse(x, y)); }, false);
}

bool choose_item(int id, int index) noexcept {
    return guarded([&] { return accepted(user::choose_item(id, index)); }, false);
}

bool answer_message_box(int button) noexcept {
    return guarded([&] { return accepted(user::answer_message_box(button)); }, false);
}

// A path or name into the caller's buffer, terminated: its length, or -1.
long copied_out(const std::optional<std::string>& text, char* out, std::size_t capacity) {
    // Needs room for the terminator: a 10-byte name fits a capacity of 11 but not 10. No answer
    // from the kernel also gives -1, with out untouched.
    if (!text || text->size() >= capacity) {
        return -1;
    }
    std::memcpy(out, text->c_str(), text->size() + 1);
    return static_cast<long>(text->size());
}

// A path or name turned by the kernel, into the caller's buffer.
template <std::optional<std::string> (*Convert)(std::string_view)>
long converted_name(const char* name, std::size_t length, char* out,
                    std::size_t capacity) noexcept {
    // Convert is the kernel's function, fixed at compile time so that each table entry is a plain
    // function; an exception gives -1.
    return guarded([&] { return copied_out(Convert({name, length}), out, capacity); }, -1L);
}

// Text turned by the process's code page, into the caller's buffer.
template <long (kernel::CodePage::*Convert)(std::string_view, char*, std::size_t) const>
long converted_text(const char* text, std::size_t length, char* out,
                    std::size_t capacity) noexcept {
    return guarded(
        [&] {
            // Calls the given member on the process's code page and passes its result through.
            return (kernel::process_code_page().*Convert)({text, length}, out, capacity);
        },
        -1L);
}

// Not wrapped in guarded; the 1 or 0 gives C callers a plain int.
int code_page_lead_byte(unsigned char byte) noexcept {
    return kernel::process_code_page().is_lead_byte(byte) ? 1 : 0;
}

bool matches_filter(const char* pattern, const char* name) noexcept {
    return guarded([&] { return user::file_matches_filter(pattern, name); }, false);
}

// SendMessageA's answer passes through, and a throw answers 0.
LRESULT WINAPI send_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return guarded([&] { return SendMessageA(window, message, wParam, lParam); }, LRESULT{0});
}

// Filled by position, so the entries must stay in the order of ModelAccess's fields; the version
// and size come first for the module to check. The user:: window queries go in as they are,
// without guarded.
const ModelAccess s_table{
    kModelAccessVersion,
    sizeof(ModelAccess),
    snapshot,
    child,
    item,
    heading,
    cell,
    user::active_dialog,
    user::innermost_modal,
    user::message_box_open,
    send_message,
    click,
    type_text,
    paste_text,
    erase_text,
    press_key,
    press_close,
    press_help,
    right_click,
    move_mouse,
    choose_item,
    answer_message_box,
    converted_name<kernel::host_path>,
    converted_name<kernel::windows_path>,
    converted_name<kernel::code_page_name>,
    {converted_text<&kernel::CodePage::to_utf8>, converted_text<&kernel::CodePage::from_utf8>,
     code_page_lead_byte},
    matches_filter,
};

} // namespace

// The table is a static of this file, so the reference stays valid while the program runs.
const ModelAccess& model_table() {
    return s_table;
}

} // namespace vorn::views
