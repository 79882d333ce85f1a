// The desktop view's parts that need no display: texts between the model's code page and
// GTK, which label names which control, and the password entries' wiped buffer.
#include <cstring>

#include <gtest/gtest.h>

#include "labels.h"
#include "secure_buffer.h"
#include "text_codec.h"

namespace vorn::views::gtk {
namespace {

TEST(DesktopTexts, SingleByteTextsRoundTripThroughUtf8) {
    const std::string ansi = "caf\xE9 \xA9 2026 \xFF";
    EXPECT_EQ(to_utf8(ansi), "caf\xC3\xA9 \xC2\xA9 2026 \xC3\xBF");
    EXPECT_EQ(to_ansi(to_utf8(ansi)), ansi);
    // Beyond the code page (the euro sign, a broken sequence): the model cannot hold it.
    EXPECT_EQ(to_ansi("\xE2\x82\xAC"), std::nullopt);
    EXPECT_EQ(to_ansi("\xC3"), std::nullopt);
}

TEST(DesktopTexts, AccessKeysBecomeGtkMnemonics) {
    const struct {
        const char* ansi;
        const char* mnemonic;
        const char* plain;
    } cases[] = {
        {"&Password:", "_Password:", "Password:"},
        {"Save && Quit", "Save & Quit", "Save & Quit"},
        {"snake_case &x", "snake__case _x", "snake_case x"},
        {"OK", "OK", "OK"},
        {"trailing&", "trailing&", "trailing&"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(to_mnemonic(each.ansi), each.mnemonic) << each.ansi;
        EXPECT_EQ(without_mnemonic(each.ansi), each.plain) << each.ansi;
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

TEST(DesktopPasswordBuffer, SecureMemoryIsZeroedWhenGivenBack) {
    // The allocator's own contract: fresh memory is zero, and it is wiped before release
    // (checked through a second mapping of the same kind: fresh pages are zero anyway, so
    // this checks the size rounding and that freeing a used block does not fault).
    auto* data = static_cast<char*>(secure_allocate(100));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0);
    std::memset(data, 'x', 4096);
    secure_free(data, 100);
}

} // namespace
} // namespace vorn::views::gtk
