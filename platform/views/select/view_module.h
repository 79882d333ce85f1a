// What a view built as a loadable module is handed of the window model. The module must
// not carry a copy of the model of its own (the model's state lives in the program or
// library that loaded it), so it reaches the model only through these functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "user/input.h"
#include "user/view.h"
#include "user/window.h"

namespace vorn::views {

// Texts between the process code page and UTF-8, into the caller's buffer (so a typed
// password stays in memory the caller wipes): the length, or -1 when a character cannot be
// converted or the buffer cannot take it all. And whether a byte leads a double-byte
// character of the code page.
struct CodePageText {
    long (*to_utf8)(const char* text, std::size_t length, char* out, std::size_t capacity);
    long (*from_utf8)(const char* utf8, std::size_t length, char* out, std::size_t capacity);
    int (*is_lead_byte)(unsigned char byte);
};

struct ModelAccess {
    user::Window* (*find_window)(HWND handle);
    HWND (*active_dialog)();
    HWND (*innermost_modal)();
    bool (*message_box_open)();
    LRESULT(WINAPI* send_message)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    user::InputResult (*click)(int id);
    user::InputResult (*type_text)(int id, std::string_view text);
    user::InputResult (*paste_text)(int id, std::string_view text);
    user::InputResult (*erase_text)(int id, bool forward);
    user::InputResult (*press_key)(user::Key key, char letter);
    user::InputResult (*press_close)();
    user::InputResult (*press_help)();
    user::InputResult (*right_click)(std::optional<int> id);
    user::InputResult (*move_mouse)(int x, int y);
    user::InputResult (*choose_item)(int id, int index);
    user::InputResult (*answer_message_box)(int button);

    // The drive namespace, for the desktop's file chooser: a Windows path's host path, and
    // a host path's Windows form (nothing when no drive holds it, or a name in it is one
    // the code page cannot hold), and a host file name in the code page (nothing when it
    // cannot hold it).
    std::optional<std::string> (*host_path)(std::string_view windowsPath);
    std::optional<std::string> (*windows_path)(std::string_view hostPath);
    std::optional<std::string> (*code_page_name)(std::string_view hostName);
    CodePageText text;
};

// The one function a view module exports: its view, or null with the reason it cannot
// serve (no display, ...) in why.
using CreateViewModule = user::View* (*)(const ModelAccess* model, std::string* why);
inline constexpr const char* kCreateViewModule = "vorn_create_view_module";

} // namespace vorn::views
