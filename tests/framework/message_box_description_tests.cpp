// A message box's style read once: icon, buttons with their texts and access keys, the
// default button and what Enter, Escape and a letter answer.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "user/message_box_description.h"

namespace {

using vorn::user::describe_message_box;
using vorn::user::MessageBoxDescription;
using vorn::user::MessageBoxIcon;

// Collects the text of each of the box's first buttonCount buttons, access-key ampersands
// included, so one vector compares against a whole row.
std::vector<std::string> texts(const MessageBoxDescription& box) {
    std::vector<std::string> shown;
    for (int i = 0; i < box.buttonCount; ++i) {
        shown.emplace_back(box.buttons[i].text);
    }
    return shown;
}

// Each row gives a style, the button texts in order, the default button's index and what Enter and
// Escape answer. Enter answers the default button: MB_OKCANCEL | MB_DEFBUTTON2 makes index 1 the
// default, so Enter gives IDCANCEL. Escape gives IDCANCEL where a Cancel button exists, IDNO for
// Yes/No and IDOK for a lone OK.
TEST(MessageBoxDescription, EachStyleHasItsButtonsDefaultAndAnswers) {
    const struct {
        UINT style;
        std::vector<std::string> texts;
        int defaultButton, enter, escape;
    } cases[] = {
        {MB_OK, {"OK"}, 0, IDOK, IDOK},
        {MB_OKCANCEL, {"OK", "Cancel"}, 0, IDOK, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, {"OK", "Cancel"}, 1, IDCANCEL, IDCANCEL},
        {MB_YESNO, {"&Yes", "&No"}, 0, IDYES, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, {"&Yes", "&No"}, 1, IDNO, IDNO},
        {MB_YESNOCANCEL, {"&Yes", "&No", "Cancel"}, 0, IDYES, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {"&Yes", "&No", "Cancel"}, 2, IDCANCEL, IDCANCEL},
        // A default beyond the last button is the first; an unknown set of buttons is OK.
        {MB_OK | MB_DEFBUTTON3, {"OK"}, 0, IDOK, IDOK},
        {MB_YESNO | MB_DEFBUTTON3, {"&Yes", "&No"}, 0, IDYES, IDNO},
        {0x0F, {"OK"}, 0, IDOK, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // describe_message_box takes the raw style word, and every field checked below comes from
        // that one result.
        const MessageBoxDescription box = describe_message_box(c.style);
        EXPECT_EQ(texts(box), c.texts);
        EXPECT_EQ(box.defaultButton, c.defaultButton);
        EXPECT_EQ(box.enterAnswer, c.enter);
        EXPECT_EQ(box.escapeAnswer, c.escape);
    }
}

// Icon and system modality are read from their own bits: default-button bits beside them change
// neither, as MB_ICONASTERISK | MB_DEFBUTTON2 shows, and the last row expects no icon for 0x50.
TEST(MessageBoxDescription, TheIconAndModalityComeFromTheirOwnBits) {
    const struct {
        UINT style;
        MessageBoxIcon icon;
        bool systemModal;
    } cases[] = {
        {MB_OK, MessageBoxIcon::none, false},
        {MB_ICONHAND, MessageBoxIcon::error, false},
        {MB_YESNO | MB_ICONQUESTION, MessageBoxIcon::question, false},
        {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, MessageBoxIcon::warning, true},
        {MB_ICONASTERISK | MB_DEFBUTTON2, MessageBoxIcon::information, false},
        {0x50, MessageBoxIcon::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const MessageBoxDescription box = describe_message_box(c.style);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.systemModal, c.systemModal);
    }
}

// A letter matches regardless of case ('N' gives IDNO), and only a button of this box with an
// ampersand key answers it: OK and Cancel carry none, so 'o' and 'c' give 0, as does '\0'.
TEST(MessageBoxDescription, AccessKeysAnswerOnlyTheirOwnBoxesButtons) {
    const struct {
        UINT style;
        char letter;
        int answer; // 0: none
    } cases[] = {
        {MB_YESNO, 'y', IDYES}, {MB_YESNO, 'N', IDNO}, {MB_YESNOCANCEL, 'n', IDNO},
        {MB_YESNO, 'o', 0},     {MB_OKCANCEL, 'o', 0}, {MB_OKCANCEL, 'c', 0},
        {MB_OK, 'y', 0},        {MB_YESNO, '\0', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + c.letter);
        EXPECT_EQ(vorn::user::message_box_answer_to_key(describe_message_box(c.style), c.letter),
                  c.answer);
    }
    // message_box_button finds a button by its answer code; its name is the text without the
    // ampersand, and a code the box lacks gives nullptr.
    const MessageBoxDescription box = describe_message_box(MB_YESNO);
    // ASSERT stops the test here, so the next line never dereferences a null pointer.
    ASSERT_NE(vorn::user::message_box_button(box, IDNO), nullptr);
    EXPECT_STREQ(vorn::user::message_box_button(box, IDNO)->name, "No");
    EXPECT_EQ(vorn::user::message_box_button(box, IDCANCEL), nullptr);
}

} // namespace
