// The desktop view's parts that need no display: texts between the model's code page and
// GTK, which label names which control, and the password entries' wiped buffer.
#include <cstring>

#include <gtest/gtest.h>

#include "kernel/codepage.h"
#include "labels.h"
#include "secure_buffer.h"
#include "text_codec.h"

namespace vorn::views::gtk {
namespace {

// The platform's conversions for one code page, as the view module is handed them.
template <unsigned Page> CodePageText code_page_text() {
    return {
        [](const char* text, std::size_t length, char* out, std::size_t capacity) {
            return kernel::code_page(Page)->to_utf8({text, length}, out, capacity);
        },
        [](const char* utf8, std::size_t length, char* out, std::size_t capacity) {
            return kernel::code_page(Page)->from_utf8({utf8, length}, out, capacity);
        },
        [](unsigned char byte) { return kernel::code_page(Page)->is_lead_byte(byte) ? 1 : 0; },
    };
}

// The model text a UTF-8 text becomes, if it can.
std::optional<std::string> ansi_of(std::string_view utf8) {
    user::Text text;
    return to_ansi(utf8, text) ? std::optional(std::string(text.data(), text.size()))
                               : std::nullopt;
}

TEST(DesktopTexts, TextsCrossInTheCodePageAndWhatItCannotHoldIsRefused) {
    const struct {
        CodePageText page;
        const char* ansi;
        const char* utf8;
    } cases[] = {
        {code_page_text<1252>(), "caf\xE9 \x80 \x9C", "caf\xC3\xA9 \xE2\x82\xAC \xC5\x93"},
        {code_page_text<932>(), "A\x95\x5C\xB1", "A\xE8\xA1\xA8\xEF\xBD\xB1"},
    };
    for (const auto& each : cases) {
        use_code_page(each.page);
        EXPECT_EQ(to_utf8(each.ansi), each.utf8) << each.ansi;
        EXPECT_EQ(ansi_of(each.utf8), each.ansi) << each.ansi;
    }
    use_code_page(code_page_text<1252>());
    EXPECT_EQ(ansi_of("\xC4\x81"), std::nullopt); // a-macron: not in 1252
    EXPECT_EQ(ansi_of("\xC3"), std::nullopt);     // a broken sequence
    // A byte that is no character of the code page is shown as such; the rest still shows.
    EXPECT_EQ(to_utf8("a\x81"
                      "b"),
              "a\xEF\xBF\xBD"
              "b");
    use_code_page(code_page_text<932>());
    EXPECT_EQ(ansi_of("\xE2\x82\xAC"), std::nullopt); // no euro sign in 932
}

TEST(DesktopTexts, AccessKeysBecomeGtkMnemonicsAWholeCharacterAtATime) {
    const struct {
        CodePageText page;
        const char* ansi;
        const char* mnemonic;
        const char* plain;
    } cases[] = {
        {code_page_text<1252>(), "&Password:", "_Password:", "Password:"},
        {code_page_text<1252>(), "Save && Quit", "Save & Quit", "Save & Quit"},
        {code_page_text<1252>(), "snake_case &x", "snake__case _x", "snake_case x"},
        {code_page_text<1252>(), "OK", "OK", "OK"},
        {code_page_text<1252>(), "trailing&", "trailing&", "trailing&"},
        {code_page_text<1252>(), "&\x80", "_\xE2\x82\xAC", "\xE2\x82\xAC"},
        // A double-byte character marked whole; one whose trail byte is "_" left alone.
        {code_page_text<932>(), "&\x95\x5C", "_\xE8\xA1\xA8", "\xE8\xA1\xA8"},
        {code_page_text<932>(), "\x83\x5F&x", "\xE3\x83\x80_x", "\xE3\x83\x80x"},
    };
    for (const auto& each : cases) {
        use_code_page(each.page);
        EXPECT_EQ(to_mnemonic(each.ansi), each.mnemonic) << each.ansi;
        EXPECT_EQ(without_mnemonic(each.ansi), each.plain) << each.ansi;
    }
}

TEST(DesktopTexts, PositionsMapBetweenModelBytesAndEntryCharacters) {
    const struct {
        CodePageText page;
        std::string_view ansi;
        std::vector<std::size_t> characterAt; // for each byte position 0..size
        std::vector<std::size_t> byteAt;      // for each character position 0..shown + 1
    } cases[] = {
        {code_page_text<1252>(), "ab\x80", {0, 1, 2, 3}, {0, 1, 2, 3, 3}},
        // A double-byte character is one character; inside it counts as its start.
        {code_page_text<932>(),
         "A\x95\x5C"
         "B",
         {0, 1, 1, 2, 3},
         {0, 1, 3, 4, 4}},
        // 1258 shows a letter and its combining accent as one character.
        {code_page_text<1258>(),
         "a\xEC"
         "b",
         {0, 1, 1, 2},
         {0, 2, 3, 3}},
    };
    for (const auto& each : cases) {
        use_code_page(each.page);
        SCOPED_TRACE(std::string(each.ansi));
        for (std::size_t at = 0; at < each.characterAt.size(); ++at) {
            EXPECT_EQ(character_position(each.ansi, at), each.characterAt[at]) << "byte " << at;
        }
        for (std::size_t at = 0; at < each.byteAt.size(); ++at) {
            EXPECT_EQ(byte_position(each.ansi, at), each.byteAt[at]) << "character " << at;
        }
    }
}

TEST(DesktopTexts, WhatAnEditCannotTakeIsCutBeforeAWholeCharacter) {
    use_code_page(code_page_text<932>());
    const struct {
        std::string text; // in the edit, its last two bytes selected when selected is set
        bool selected;
        std::string typed;
        std::string kept;
    } cases[] = {
        {"abcdefghijklmn", false, "\x95\x5C", ""}, // one byte of room: not half of it
        {"abcdefghijklm", false, "\x95\x5C", "\x95\x5C"},
        {"abcdefghijklm", false, "x\x95\x5C", "x"},
        {"abcdefghijklmn", true,
         "\x95\x5C"
         "yz",
         "\x95\x5C"
         "y"}, // the selection is replaced
    };
    for (const auto& each : cases) {
        WindowSnapshot edit{};
        edit.limit = 15;
        edit.text = each.text.c_str();
        edit.textLength = each.text.size();
        edit.selEnd = edit.textLength;
        edit.selStart = each.selected ? edit.selEnd - 2 : edit.selEnd;
        user::Text typed(each.typed);
        const bool whole = fit_to_room(edit, typed);
        EXPECT_EQ(whole, each.kept == each.typed) << each.typed;
        EXPECT_EQ(std::string_view(typed), each.kept) << each.text << " + " << each.typed;
    }
}

TEST(DesktopLabels, EachFieldIsNamedByItsLabelAndAListByThePromptAboveIt) {
    using user::WindowClass;
    // The certificate dialog's controls in template order.
    const std::vector<ControlInfo> controls = {
        {WindowClass::static_text, "The contents of the public certificate appear below."},
        {WindowClass::static_text, "Name:"},
        {WindowClass::edit, ""},
        {WindowClass::static_text, "Description:"},
        {WindowClass::edit, "Old"},
        {WindowClass::list_view, ""},
        {WindowClass::button, "OK"},
    };
    const auto labels = label_indices(controls);
    ASSERT_EQ(labels.size(), controls.size());
    EXPECT_EQ(labels[2], 1U);
    EXPECT_EQ(labels[4], 3U);
    EXPECT_EQ(labels[5], 0U);
    EXPECT_EQ(labels[6], std::nullopt);
    EXPECT_EQ(labels[0], std::nullopt);
}

TEST(DesktopLabels, AFieldWithNoTextBeforeItHasNoLabel) {
    using user::WindowClass;
    const std::vector<ControlInfo> controls = {
        {WindowClass::edit, ""},
        {WindowClass::static_text, ""},
        {WindowClass::combo_box, ""},
    };
    const auto labels = label_indices(controls);
    EXPECT_EQ(labels[0], std::nullopt);
    EXPECT_EQ(labels[2], std::nullopt);
}

TEST(DesktopPasswordBuffer, HoldsTheTextAsAnEntryBufferDoes) {
    GtkEntryBuffer* buffer = secure_entry_buffer_new();
    gtk_entry_buffer_set_text(buffer,
                              "s\xC3\xA9"
                              "cret",
                              -1);
    EXPECT_STREQ(gtk_entry_buffer_get_text(buffer), "s\xC3\xA9"
                                                    "cret");
    EXPECT_EQ(gtk_entry_buffer_get_length(buffer), 6U);
    EXPECT_EQ(gtk_entry_buffer_get_bytes(buffer), 7U);
    gtk_entry_buffer_delete_text(buffer, 1, 2);
    EXPECT_STREQ(gtk_entry_buffer_get_text(buffer), "sret");
    gtk_entry_buffer_insert_text(buffer, 4, "-and-a-longer-tail-than-before", -1);
    gtk_entry_buffer_insert_text(buffer, 0, ">", 1);
    EXPECT_STREQ(gtk_entry_buffer_get_text(buffer), ">sret-and-a-longer-tail-than-before");
    EXPECT_EQ(gtk_entry_buffer_get_length(buffer), 35U);
    g_object_unref(buffer);
}

TEST(DesktopPasswordBuffer, WhatIsDeletedOrMovedIsOverwritten) {
    GtkEntryBuffer* buffer = secure_entry_buffer_new();
    gtk_entry_buffer_set_text(buffer, "hunter22", -1);
    const char* text = gtk_entry_buffer_get_text(buffer);
    gtk_entry_buffer_delete_text(buffer, 0, 3);
    // The same memory, the tail moved down and the bytes it left behind zeroed.
    EXPECT_EQ(std::string(text, 9), std::string("ter22\0\0\0\0", 9));
    g_object_unref(buffer);
}

} // namespace
} // namespace vorn::views::gtk
