// The window model as the desktop module reaches it: the loader's table of C functions,
// in the module's own C++ terms. Only C data crosses; the C++ here is the module's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view_module.h"

namespace vorn::views::gtk {

// A window of the model as it was when asked for; its text is the model's own memory,
// good until the next call into the model.
struct Snapshot : WindowSnapshot {
    // Enabled while WS_DISABLED is clear; visible only while WS_VISIBLE is set.
    bool enabled() const { return (style & WS_DISABLED) == 0; }
    bool visible() const { return (style & WS_VISIBLE) != 0; }
    bool password() const {
        // ES_PASSWORD is checked only on an edit, because style bits mean different things for
        // each class.
        return windowClass == user::WindowClass::edit && (style & ES_PASSWORD) != 0;
    }
    bool default_button() const {
        // The low four bits hold the button's type, so the test compares them for equality rather
        // than testing a bit: BS_DEFPUSHBUTTON is 1 and a plain push button is 0.
        return windowClass == user::WindowClass::button && (style & 0xF) == BS_DEFPUSHBUTTON;
    }
};

inline std::string_view text_of(const WindowSnapshot& window) {
    // The view points into the model's memory, so it lasts only as long as the snapshot's text
    // does.
    return window.text ? std::string_view(window.text, window.textLength) : std::string_view();
}

struct ListHeading {
    std::string heading;
    int width = 0;
    // Defaulted equality compares both heading and width, so two column lists are equal only when
    // every position matches on both.
    bool operator==(const ListHeading&) const = default;
};

class Model {
public:
    // Holds only a reference, so the table must outlive the model.
    explicit Model(const ModelAccess& table) : m_table(table) {}

    std::optional<Snapshot> find_window(HWND handle) const;
    std::vector<HWND> children(const Snapshot& window) const;
    std::vector<std::string> items(const Snapshot& combo) const;
    std::vector<ListHeading> columns(const Snapshot& list) const;
    std::vector<std::vector<std::string>> rows(const Snapshot& list) const;

    HWND active_dialog() const { return m_table.active_dialog(); }
    HWND innermost_modal() const { return m_table.innermost_modal(); }
    bool message_box_open() const { return m_table.message_box_open(); }
    LRESULT send_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
        return m_table.send_message(window, message, wParam, lParam);
    }

    // The actions pass straight to the table; text goes as data and size, so it need not be
    // NUL-terminated.
    void click(int id) const { m_table.click(id); }
    void type_text(int id, std::string_view text) const {
        m_table.type_text(id, text.data(), text.size());
    }
    void paste_text(int id, std::string_view text) const {
        m_table.paste_text(id, text.data(), text.size());
    }
    void erase_text(int id, bool forward) const { m_table.erase_text(id, forward); }
    void press_key(user::Key key, char letter) const { m_table.press_key(key, letter); }
    void press_close() const { m_table.press_close(); }
    void press_help() const { m_table.press_help(); }
    // No id becomes a null pointer; otherwise the pointer is to the optional's own value, valid
    // only for the call.
    void right_click(std::optional<int> id) const { m_table.right_click(id ? &*id : nullptr); }
    void move_mouse(int x, int y) const { m_table.move_mouse(x, y); }
    void choose_item(int id, int index) const { m_table.choose_item(id, index); }
    void answer_message_box(int button) const { m_table.answer_message_box(button); }

    std::optional<std::string> host_path(std::string_view windowsPath) const;
    std::optional<std::string> windows_path(std::string_view hostPath) const;
    std::optional<std::string> code_page_name(std::string_view hostName) const;
    bool file_matches_filter(const std::string& pattern, const std::string& name) const {
        // std::string parameters here, unlike the views above, so c_str hands the table terminated
        // text.
        return m_table.file_matches_filter(pattern.c_str(), name.c_str());
    }
    const CodePageText& text() const { return m_table.text; }

private:
    const ModelAccess& m_table;
};

} // namespace vorn::views::gtk
