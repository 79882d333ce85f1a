/*
 * Turns the loader's C table into C++ values. Each list query asks the table one index at a time,
 * up to the count held in a snapshot, and builds owned strings from the model's text so the
 * results outlive later calls into the model. The three lookups of paths and names share
 * path_from, which reads an answer into a fixed 4096-byte buffer.
 */
#include "model.h"

#include <array>

namespace vorn::views::gtk {

namespace {

std::string text_of(const char* text, std::size_t length) {
    // A null text from the table gives an empty string instead of building a string from null.
    return text ? std::string(text, length) : std::string();
}

// A path or name back from the model; none when it has none or it is longer than any
// path the system takes.
template <typename Call> std::optional<std::string> path_from(Call call) {
    std::array<char, 4096> buffer{};
    const long length = call(buffer.data(), buffer.size());
    if (length < 0) {
        return std::nullopt;
    }
    // The returned length bounds the string, not a terminator; a length of 0 gives an empty
    // string, not none.
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

std::optional<Snapshot> Model::find_window(HWND handle) const {
    Snapshot window{};
    // A null handle is refused before the table is asked; otherwise the window counts as found
    // only when the table fills it in and returns true.
    if (!handle || !m_table.snapshot(handle, &window)) {
        return std::nullopt;
    }
    return window;
}

std::vector<HWND> Model::children(const Snapshot& window) const {
    std::vector<HWND> children;
    for (std::size_t i = 0; i < window.childCount; ++i) {
        // A null handle at an index is skipped, so the result can hold fewer than childCount
        // handles.
        if (HWND child = m_table.child(window.handle, i)) {
            children.push_back(child);
        }
    }
    return children;
}

std::vector<std::string> Model::items(const Snapshot& combo) const {
    std::vector<std::string> items;
    // Every index up to itemCount adds an entry, an empty one for a null text, so positions match
    // the model's item indices.
    for (std::size_t i = 0; i < combo.itemCount; ++i) {
        std::size_t length = 0;
        const char* text = m_table.item(combo.handle, i, &length);
        items.push_back(text_of(text, length));
    }
    return items;
}

std::vector<ListHeading> Model::columns(const Snapshot& list) const {
    std::vector<ListHeading> columns;
    for (std::size_t i = 0; i < list.columnCount; ++i) {
        std::size_t length = 0;
        int width = 0;
        const char* text = m_table.heading(list.handle, i, &length, &width);
        columns.push_back({text_of(text, length), width});
    }
    return columns;
}

std::vector<std::vector<std::string>> Model::rows(const Snapshot& list) const {
    std::vector<std::vector<std::string>> rows(list.rowCount);
    for (std::size_t row = 0; row < list.rowCount; ++row) {
        // No column count bounds a row: cells are read until the table returns null, so rows can
        // differ in length.
        for (std::size_t column = 0;; ++column) {
            std::size_t length = 0;
            const char* text = m_table.cell(list.handle, row, column, &length);
            if (!text) {
                break;
            }
            rows[row].push_back(text_of(text, length));
        }
    }
    return rows;
}

std::optional<std::string> Model::host_path(std::string_view windowsPath) const {
    // The lambda captures the view by reference; path_from calls it before returning, so the view
    // is still alive.
    return path_from([&](char* out, std::size_t capacity) {
        return m_table.host_path(windowsPath.data(), windowsPath.size(), out, capacity);
    });
}

std::optional<std::string> Model::windows_path(std::string_view hostPath) const {
    return path_from([&](char* out, std::size_t capacity) {
        return m_table.windows_path(hostPath.data(), hostPath.size(), out, capacity);
    });
}

std::optional<std::string> Model::code_page_name(std::string_view hostName) const {
    return path_from([&](char* out, std::size_t capacity) {
        return m_table.code_page_name(hostName.data(), hostName.size(), out, capacity);
    });
}

} // namespace vorn::views::gtk
