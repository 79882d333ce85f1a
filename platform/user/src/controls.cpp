/*
 * Gives edit, combo box and list view windows their message procedures, keeping all their data in
 * the model's Window record, and supplies DefWindowProcA, which every procedure falls back on.
 * control_procedure picks a procedure by window class. Each procedure looks its Window up by
 * handle, answers its class's own messages and passes the rest on. DefWindowProcA serves text
 * messages from Window::text and hands context-menu and help requests to the parent dialog.
 * copy_out is shared by WM_GETTEXT and LVM_GETITEMTEXTA.
 */
#include "user/controls.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "user/view.h"

namespace vorn::user {

namespace {

// Copies as much of text as fits in a buffer of size bytes, always terminated, and returns the
// bytes copied without the terminator; a null buffer or a size of 0 writes nothing and returns 0.
// For example, "hello" into 4 bytes writes "hel" and returns 3.
LRESULT copy_out(const std::string_view text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
    return static_cast<LRESULT>(count);
}

LRESULT edit_procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window& edit = *find_window(handle);
    switch (message) {
    case WM_SETTEXT:
        // The default wipes and replaces the text; the selection then goes back to the start,
        // since the old offsets may lie past the new end.
        DefWindowProcA(handle, message, wParam, lParam);
        edit.selStart = edit.selEnd = 0;
        return TRUE;
    case EM_SETSEL: {
        const auto length = edit.text.size();
        const auto start = static_cast<std::intptr_t>(wParam);
        const auto end = static_cast<std::intptr_t>(lParam);
        // A negative start drops the selection and leaves the caret at its end: a selection of
        // 2..5 becomes 5..5.
        if (start < 0) {
            edit.selStart = edit.selEnd;
            return 0;
        }
        // Both ends are clamped to the length, an end of -1 means the end of the text, and
        // reversed ends are swapped: (7, 2) on a 5-byte text gives 2..5.
        edit.selStart = std::min<std::size_t>(static_cast<std::size_t>(start), length);
        edit.selEnd =
            end < 0 ? length : std::min<std::size_t>(static_cast<std::size_t>(end), length);
        if (edit.selStart > edit.selEnd) {
            std::swap(edit.selStart, edit.selEnd);
        }
        return 0;
    }
    case EM_GETSEL:
        // Each pointer is filled only when given; the packed result keeps just 16 bits of each
        // end, so offsets past 65535 come back whole only through the pointers.
        if (wParam) {
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(edit.selStart);
        }
        if (lParam) {
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(edit.selEnd);
        }
        return static_cast<LRESULT>(
            MAKELPARAM(static_cast<int>(edit.selStart), static_cast<int>(edit.selEnd)));
    case EM_LIMITTEXT:
        // A wParam of 0 sets the largest limit instead of refusing all text.
        edit.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<std::size_t>(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(edit.limit);
    case EM_SCROLLCARET:
        return TRUE;
    case WM_CONTEXTMENU:
        // The edit's own menu (undo, cut, copy, paste, delete, select all).
        if (View* view = current_view()) {
            view->menu_shown(handle);
        }
        return 0;
    default:
        return DefWindowProcA(handle, message, wParam, lParam);
    }
}

// Appends, or with CBS_SORT inserts before the first item that compares greater ignoring case, so
// equal items keep the order they were added in. A selection at or after the new index moves down
// one and so keeps naming the same item: with items a, c, selection 1 and "b" added, the index is
// 1 and the selection becomes 2, still c.
int insert_item(Window& combo, const std::string& text) {
    auto position = combo.items.end();
    if (combo.style & CBS_SORT) {
        position =
            std::find_if(combo.items.begin(), combo.items.end(), [&](const std::string& item) {
                return strcasecmp(item.c_str(), text.c_str()) > 0;
            });
    }
    const auto index = static_cast<int>(position - combo.items.begin());
    combo.items.insert(position, text);
    if (combo.selection >= index) {
        ++combo.selection;
    }
    return index;
}

// Searches from the item after start, wrapping round, for the first item that begins with prefix
// ignoring case. A start of -1 begins at item 0; with four items, a start of 2 visits 3, 0, 1, 2.
// An empty list gives CB_ERR.
int find_prefix(const Window& combo, WPARAM start, const char* prefix) {
    const int count = static_cast<int>(combo.items.size());
    const std::size_t length = std::strlen(prefix);
    const int first = static_cast<int>(static_cast<std::intptr_t>(start)) + 1;
    for (int step = 0; step < count; ++step) {
        const int index = ((first < 0 ? 0 : first) + step) % count;
        if (strncasecmp(combo.items[static_cast<std::size_t>(index)].c_str(), prefix, length) ==
            0) {
            return index;
        }
    }
    return CB_ERR;
}

// Keeps the combo's text equal to its selected item, or empty when nothing is selected.
void show_selection(Window& combo) {
    combo.text =
        combo.selection < 0 ? "" : combo.items[static_cast<std::size_t>(combo.selection)].c_str();
}

LRESULT combo_procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window& combo = *find_window(handle);
    // wParam is read as signed, so an index of -1 counts as out of range rather than as a huge
    // number.
    const auto index = static_cast<std::intptr_t>(wParam);
    const bool inRange = index >= 0 && index < static_cast<std::intptr_t>(combo.items.size());
    switch (message) {
    case CB_ADDSTRING:
        return insert_item(combo, reinterpret_cast<const char*>(lParam));
    case CB_DELETESTRING:
        if (!inRange) {
            return CB_ERR;
        }
        combo.items.erase(combo.items.begin() + index);
        // Removing the selected item leaves nothing selected; removing one before it shifts the
        // selection down so that it stays on the same item. The result is the count left.
        if (combo.selection == index) {
            combo.selection = -1;
        } else if (combo.selection > index) {
            --combo.selection;
        }
        show_selection(combo);
        return static_cast<LRESULT>(combo.items.size());
    case CB_GETCOUNT:
        return static_cast<LRESULT>(combo.items.size());
    case CB_GETCURSEL:
        return combo.selection;
    case CB_SETCURSEL:
        // An out-of-range index, -1 included, clears the selection and returns CB_ERR.
        combo.selection = inRange ? static_cast<int>(index) : -1;
        show_selection(combo);
        return inRange ? index : CB_ERR;
    case CB_GETLBTEXT:
        if (!inRange) {
            return CB_ERR;
        }
        std::strcpy(reinterpret_cast<char*>(lParam),
                    combo.items[static_cast<std::size_t>(index)].c_str());
        return static_cast<LRESULT>(combo.items[static_cast<std::size_t>(index)].size());
    case CB_GETLBTEXTLEN:
        return inRange ? static_cast<LRESULT>(combo.items[static_cast<std::size_t>(index)].size())
                       : CB_ERR;
    case CB_RESETCONTENT:
        combo.items.clear();
        combo.selection = -1;
        show_selection(combo);
        return TRUE;
    case CB_FINDSTRING:
        return find_prefix(combo, wParam, reinterpret_cast<const char*>(lParam));
    case CB_SELECTSTRING: {
        const int found = find_prefix(combo, wParam, reinterpret_cast<const char*>(lParam));
        if (found != CB_ERR) {
            combo.selection = found;
            show_selection(combo);
        }
        return found;
    }
    default:
        return DefWindowProcA(handle, message, wParam, lParam);
    }
}

LRESULT list_procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window& list = *find_window(handle);
    switch (message) {
    case LVM_DELETEALLITEMS:
        list.rows.clear();
        return TRUE;
    case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(list.rows.size());
    case LVM_INSERTCOLUMNA: {
        const auto* column = reinterpret_cast<const LVCOLUMNA*>(lParam);
        const std::size_t at = std::min<std::size_t>(wParam, list.columns.size());
        list.columns.insert(
            list.columns.begin() + static_cast<std::ptrdiff_t>(at),
            ListColumn{(column->mask & LVCF_TEXT) && column->pszText ? column->pszText : "",
                       (column->mask & LVCF_WIDTH) ? column->cx : 0});
        return static_cast<LRESULT>(at);
    }
    case LVM_INSERTITEMA: {
        const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        const std::size_t at = std::min<std::size_t>(
            item->iItem < 0 ? 0 : static_cast<std::size_t>(item->iItem), list.rows.size());
        // A new row has one cell per column, and at least one while the list has no columns; the
        // item text goes in the first cell and the rest stay empty.
        std::vector<std::string> row(std::max<std::size_t>(list.columns.size(), 1));
        row[0] = (item->mask & LVIF_TEXT) && item->pszText ? item->pszText : "";
        list.rows.insert(list.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
        return static_cast<LRESULT>(at);
    }
    case LVM_SETITEMTEXTA:
    case LVM_SETITEMA: {
        const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        const std::size_t row =
            message == LVM_SETITEMA ? static_cast<std::size_t>(item->iItem) : wParam;
        if (row >= list.rows.size() || item->iSubItem < 0) {
            return FALSE;
        }
        auto& cells = list.rows[row];
        // A subitem past the row's cells grows the row, so a column added after its rows were
        // inserted can still be filled.
        if (static_cast<std::size_t>(item->iSubItem) >= cells.size()) {
            cells.resize(static_cast<std::size_t>(item->iSubItem) + 1);
        }
        cells[static_cast<std::size_t>(item->iSubItem)] = item->pszText ? item->pszText : "";
        return TRUE;
    }
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        if (wParam >= list.rows.size() || item->iSubItem < 0 ||
            static_cast<std::size_t>(item->iSubItem) >= list.rows[wParam].size()) {
            return 0;
        }
        return copy_out(list.rows[wParam][static_cast<std::size_t>(item->iSubItem)],
                        static_cast<WPARAM>(item->cchTextMax),
                        reinterpret_cast<LPARAM>(item->pszText));
    }
    default:
        return DefWindowProcA(handle, message, wParam, lParam);
    }
}

} // namespace

// The text after the change must fit the limit: the bytes kept plus the new ones. With a limit of
// 10 and a 9-byte text with 2 bytes selected, 7 are kept, so at most 3 may go in. On success the
// caret sits just after the new text with nothing selected; on refusal nothing changes. The code
// expects selStart ≤ selEnd ≤ the text's size, which EM_SETSEL keeps.
bool edit_replace_selection(Window& edit, std::string_view text) {
    const std::size_t kept = edit.text.size() - (edit.selEnd - edit.selStart);
    if (kept + text.size() > edit.limit) {
        return false;
    }
    edit.text.replace(edit.selStart, edit.selEnd - edit.selStart, text.data(), text.size());
    edit.selStart = edit.selEnd = edit.selStart + text.size();
    return true;
}

WNDPROC control_procedure(WindowClass windowClass) {
    switch (windowClass) {
    case WindowClass::edit:
        return edit_procedure;
    case WindowClass::combo_box:
        return combo_procedure;
    case WindowClass::list_view:
        return list_procedure;
    default:
        // The model's procedures use the host's own calling convention; DefWindowProcA
        // keeps the API's (stdcall on 32-bit x86).
        return [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return DefWindowProcA(window, message, wParam, lParam);
        };
    }
}

} // namespace vorn::user

using vorn::user::Window;

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = vorn::user::find_window(handle);
    if (!window) {
        return 0;
    }
    switch (message) {
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const char*>(lParam);
        // The old text is overwritten before it is replaced, since it may be a password; a null
        // text leaves the window with an empty one.
        vorn::user::wipe_text(window->text);
        window->text = text ? text : "";
        return TRUE;
    }
    case WM_GETTEXT:
        // Goes through copy_out, so wParam is the buffer size including the terminator and the
        // result is the number of bytes copied.
        return vorn::user::copy_out(std::string_view(window->text.data(), window->text.size()),
                                    wParam, lParam);
    case WM_GETTEXTLENGTH:
        // Counts bytes without the terminator, so a buffer one byte longer holds the whole text.
        return static_cast<LRESULT>(window->text.size());
    case WM_CONTEXTMENU:
    case WM_HELP:
        // A child passes these on to its dialog; the dialog decides.
        if (window->parent) {
            return SendMessageA(window->parent, message, wParam, lParam);
        }
        return 0;
    default:
        return 0;
    }
}
