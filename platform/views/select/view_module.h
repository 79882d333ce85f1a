// What a view built as a loadable module is handed of the window model, and what it hands
// back. The module must not carry a copy of the model of its own (the model's state lives
// in the program or library that loaded it), so it reaches the model only through the
// model's table, and the model reaches the module's view only through the view's table.
//
// The contract across the boundary: each side may carry its own C++ runtime, so only plain
// C data crosses, both ways (numbers, enumerations, handles, texts as a pointer and a
// length or NUL-terminated, structs and arrays of those, answers in the caller's buffer):
// no C++ object (no std::string, no container, no window of the model, no class with
// virtual functions) and no exception. The model hands out plain snapshots of its windows;
// a text in one points into the model's own memory (so a password is never copied out of
// the memory that is wiped) and is good until the model next changes. Each table begins
// with its version and size: the module refuses a model table of another version or a
// smaller size, saying both versions, and the loader refuses a view table likewise. Any
// change to the members of either raises the version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "user/input.h"
#include "user/message_box_description.h"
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

// One window of the model (a dialog, a control or a message box) as it is now.
struct WindowSnapshot {
    HWND handle;
    user::WindowClass windowClass;
    int id;
    DWORD style;
    DWORD exStyle;
    RECT rect; // client pixels of the parent (a dialog's own: its size)
    HWND parent;
    HWND owner;
    HWND focus; // a dialog's control with the focus
    int ended;  // a dialog or message box that has ended
    const char* text;
    std::size_t textLength;
    std::size_t limit; // an edit's
    std::size_t selStart;
    std::size_t selEnd;
    int selection; // a combo box's entry, -1 for none
    std::size_t childCount;
    std::size_t itemCount;   // a combo box's entries
    std::size_t columnCount; // a list view's
    std::size_t rowCount;
};

// The layout of the tables this source describes (ModelAccess and ViewModuleTable).
inline constexpr std::uint32_t kModelAccessVersion = 2;

struct ModelAccess {
    std::uint32_t version; // kModelAccessVersion of the loader
    std::uint32_t size;    // sizeof(ModelAccess) of the loader

    // False when the handle names no window (any more).
    bool (*snapshot)(HWND handle, WindowSnapshot* out);
    // A dialog's child in creation (tab) order; null past the last.
    HWND (*child)(HWND parent, std::size_t index);
    // A combo box's entry, a list view's heading (and its width in pixels) and cell; null
    // past the end.
    const char* (*item)(HWND combo, std::size_t index, std::size_t* length);
    const char* (*heading)(HWND list, std::size_t column, std::size_t* length, int* width);
    const char* (*cell)(HWND list, std::size_t row, std::size_t column, std::size_t* length);
    HWND (*active_dialog)();
    HWND (*innermost_modal)();
    bool (*message_box_open)();
    LRESULT(WINAPI* send_message)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // A person's input: true when it fitted what is on the screen.
    bool (*click)(int id);
    bool (*type_text)(int id, const char* text, std::size_t length);
    bool (*paste_text)(int id, const char* text, std::size_t length);
    bool (*erase_text)(int id, bool forward);
    bool (*press_key)(user::Key key, char letter);
    bool (*press_close)();
    bool (*press_help)();
    // On control id, or on the dialog's background when id is null.
    bool (*right_click)(const int* id);
    bool (*move_mouse)(int x, int y);
    bool (*choose_item)(int id, int index);
    bool (*answer_message_box)(int button);

    // The drive namespace, for the desktop's file chooser, into the caller's buffer (the
    // length, or -1 for none or when it does not fit): a Windows path's host path, a host
    // path's Windows form (none when no drive holds it, or a name in it is one the code
    // page cannot hold), and a host file name in the code page (none when it cannot hold it).
    long (*host_path)(const char* windowsPath, std::size_t length, char* out, std::size_t capacity);
    long (*windows_path)(const char* hostPath, std::size_t length, char* out, std::size_t capacity);
    long (*code_page_name)(const char* hostName, std::size_t length, char* out,
                           std::size_t capacity);
    CodePageText text;
    // Whether a file name passes a file type's pattern (both in the code page).
    bool (*file_matches_filter)(const char* pattern, const char* name);
};

// Whether a module built with this header can use the table it was given; if not, why,
// naming both versions (or sizes), in the caller's buffer.
inline bool model_table_fits(const ModelAccess* model, char* why, std::size_t whyCapacity) {
    if (!model) {
        std::snprintf(why, whyCapacity, "the view module was given no model table");
        return false;
    }
    if (model->version != kModelAccessVersion) {
        std::snprintf(
            why, whyCapacity, "the view module takes the model table version %u, not version %u",
            static_cast<unsigned>(kModelAccessVersion), static_cast<unsigned>(model->version));
        return false;
    }
    if (model->size < sizeof(ModelAccess)) {
        std::snprintf(why, whyCapacity,
                      "the view module takes a model table (version %u) of %zu bytes, not %u",
                      static_cast<unsigned>(kModelAccessVersion), sizeof(ModelAccess),
                      static_cast<unsigned>(model->size));
        return false;
    }
    return true;
}

// What a view is told of a message box and a file dialog, as plain data. Texts of a box
// come with their lengths; a file dialog's texts end with a NUL (names hold none).
struct MessageBoxSnapshot {
    HWND owner;
    const char* text;
    std::size_t textLength;
    const char* caption;
    std::size_t captionLength;
    UINT style;
    user::MessageBoxDescription description;
};

struct FileFilterSnapshot {
    const char* label;
    const char* pattern;
};

struct FileDialogSnapshot {
    bool save;
    const char* initialName;
    const char* folder;
    const FileFilterSnapshot* filters;
    std::size_t filterCount;
    const char* defaultExtension;
    DWORD flags;
};

// The module's view as the loader holds it: an object only the module knows, and the
// functions that act on it (as a view does; see user/view.h). The module fills it in,
// version and size first; destroy ends the view.
struct ViewModuleTable {
    std::uint32_t version; // kModelAccessVersion of the module
    std::uint32_t size;    // sizeof(ViewModuleTable) of the module
    void* view;
    void (*destroy)(void* view);
    bool (*step)(void* view);
    void (*dialog_opened)(void* view, HWND dialog);
    void (*dialog_closed)(void* view, HWND dialog, INT_PTR code);
    void (*focus_changed)(void* view, HWND control);
    void (*message_box_opened)(void* view, const MessageBoxSnapshot* box);
    void (*beep)(void* view, UINT type);
    void (*cursor_changed)(void* view, bool wait);
    void (*help_shown)(void* view, HWND window, UINT command, ULONG_PTR data);
    void (*menu_shown)(void* view, HWND control);
    // The file chosen, into the caller's buffer: its length; -1 when the person cancelled
    // (or the name does not fit).
    long (*choose_file)(void* view, const FileDialogSnapshot* info, char* out,
                        std::size_t capacity);
};

// The one function a view module exports: true with its view in out, or false with the
// reason it cannot serve (a table it does not know, no display, ...) in why, cut to fit
// and terminated.
using CreateViewModule = bool (*)(const ModelAccess* model, ViewModuleTable* out, char* why,
                                  std::size_t whyCapacity);
inline constexpr const char* kCreateViewModule = "vorn_create_view_module";

} // namespace vorn::views
