// Lists, beeps, message boxes owned by their dialog, and dialogs that cannot be made.
#include "script_run.h"
#include "test_dialogs.h"

using Windows = ScriptRun;

TEST_F(Windows, AListShowsItsColumnsAndRowsInOrder) {
    // The script dumps the dialog's state, then presses Escape, which ends DoModal with IDCANCEL.
    script("dump\nkey Escape\n");
    CListsDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Both columns, each written as title:width, and both rows must appear in one exact state
    // line.
    EXPECT_NE(
        find_line("state 1013 class=listview columns=\"Attribute Name:200|Attribute Value:1536\" "
                  "rows=2 row0=\"A|1\" row1=\"B|2\""),
        -1)
        << transcript_text();
}

TEST_F(Windows, AMessageBoxIsOwnedByTheDialogWhichWaitsDisabled) {
    // The first dump is taken while the message box is open and the second after it has been
    // answered; clicking 1014 afterwards must produce the beep.
    script("click 1015\ndump\nanswer No\ndump\nclick 1014\nkey Escape\n");
    CListsDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_answer, IDNO);
    EXPECT_NE(find_line("msgbox text=\"Go on?\" caption=\"Framework Test\" style=0x34"), -1)
        << transcript_text();
    // While the box is open its owner, dialog 105, is disabled; the line after this check requires
    // it to be enabled again once the box is gone.
    EXPECT_NE(
        find_line("state msgbox text=\"Go on?\" caption=\"Framework Test\" style=0x34 owner=105 "
                  "owner_enabled=0"),
        -1)
        << transcript_text();
    EXPECT_NE(find_line("state dialog 105 title=\"Lists\" enabled=1"), -1) << transcript_text();
    EXPECT_NE(find_line("beep 0x30"), -1) << transcript_text();
}

TEST_F(Windows, AMessageBoxTakesOnlyItsOwnButtons) {
    script("click 1015\nanswer OK\n");
    CListsDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_answer, IDNO) << "a cancelled Yes/No box answers No";
    EXPECT_NE(find_line("error line 2: the message box has no such button"), -1)
        << transcript_text();
}

TEST_F(Windows, ADialogWithoutATemplateCannotBeCreated) {
    script("key Escape\n");
    CDialog missing(IDD_MISSING);
    // Without a template, DoModal returns -1 and no dialog is ever opened.
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(find_line("open dialog"), -1);
}

// What a person's keys and a script's answer do in the Yes/No box of the dialog.
struct BoxAnswer {
    const char* name;
    const char* input;
    int answer;
};

class MessageBoxKeys : public ScriptRun, public ::testing::WithParamInterface<BoxAnswer> {};

TEST_P(MessageBoxKeys, AnswerTheBoxAsItsDescriptionSays) {
    // Every case opens the box, gives its one input, then closes the dialog with Escape.
    script(std::string("click 1015\n") + GetParam().input + "\nkey Escape\n");
    CListsDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_answer, GetParam().answer) << transcript_text();
    // A transcript with any line containing "error" fails the case, even when the answer was
    // right.
    EXPECT_EQ(find_line("error"), -1) << transcript_text();
}

INSTANTIATE_TEST_SUITE_P(Windows, MessageBoxKeys,
                         ::testing::Values(BoxAnswer{"Enter", "key Enter", IDYES},
                                           BoxAnswer{"Escape", "key Escape", IDNO},
                                           BoxAnswer{"AltN", "key Alt+n", IDNO},
                                           BoxAnswer{"AltY", "key Alt+Y", IDYES},
                                           BoxAnswer{"AnswerByName", "answer yes", IDYES},
                                           BoxAnswer{"CloseBox", "close", IDNO}),
                         [](const ::testing::TestParamInfo<BoxAnswer>& param) {
                             // The case's name becomes the test's name, so it must be a valid
                             // gtest test-name suffix.
                             return std::string(param.param.name);
                         });
