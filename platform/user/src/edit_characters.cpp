#include "edit_characters.h"

#include <algorithm>
#include <array>
#include <windows.h>

#include "kernel/codepage.h"
#include "user/controls.h"

namespace vorn::user {

namespace {

std::string_view text_of(const Window& edit) {
    return {edit.text.data(), edit.text.size()};
}

} // namespace

void select_whole_characters(Window& edit) {
    const kernel::CodePage& page = kernel::process_code_page();
    const std::string_view text = text_of(edit);
    const std::size_t from = std::min({edit.selStart, edit.selEnd, text.size()});
    std::size_t to = std::min(std::max(edit.selStart, edit.selEnd), text.size());
    const std::size_t toStart = page.character_start(text, to);
    if (toStart != to) {
        to = toStart + page.character_length(text, toStart);
    }
    edit.selStart = page.character_start(text, from);
    edit.selEnd = to;
}

std::size_t character_before(const Window& edit, std::size_t caret) {
    return caret == 0 ? 0 : kernel::process_code_page().character_start(text_of(edit), caret - 1);
}

std::size_t character_after(const Window& edit, std::size_t caret) {
    const std::string_view text = text_of(edit);
    return caret >= text.size() ? text.size()
                                : caret + kernel::process_code_page().character_length(text, caret);
}

std::size_t whole_characters(std::string_view text, std::size_t room) {
    const kernel::CodePage& page = kernel::process_code_page();
    std::size_t fit = page.character_start(text, std::min(room, text.size()));
    if (page.ends_inside_character(text.substr(0, fit))) {
        --fit;
    }
    return fit;
}

// A double-byte character is never folded: the code pages' own letters are single bytes,
// and full-width Latin letters in 932 stay as the person chose them, as the system's file
// names compare them (a full-width letter is a character of its own, not a variant of a
// half-width one), so a folded field and the names it may name agree.
void fold_for_edit(const Window& edit, char* text, std::size_t size) {
    const kernel::CodePage& page = kernel::process_code_page();
    if (edit.style & ES_UPPERCASE) {
        page.upper_case_in_place(text, size);
    } else if (edit.style & ES_LOWERCASE) {
        page.lower_case_in_place(text, size);
    }
}

bool type_character(Window& edit, std::string_view character) {
    std::array<char, 2> typed{};
    const std::size_t size = std::min(character.size(), typed.size());
    std::copy_n(character.begin(), size, typed.begin());
    fold_for_edit(edit, typed.data(), size);
    select_whole_characters(edit);
    const bool went = edit_replace_selection(edit, {typed.data(), size});
    SecureZeroMemory(typed.data(), typed.size()); // it may be part of a password
    return went;
}

} // namespace vorn::user
