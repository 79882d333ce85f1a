// What a message box of a given style shows and how it answers: the one reading of a
// style's bits. Every view draws a message box from it and the model answers Enter,
// Escape and access keys by it, so no two places can disagree.
#pragma once

#include "win32/user.h"

namespace vorn::user {

enum class MessageBoxIcon { none, error, question, warning, information };

// Plain data (C types only), so a view built as a loadable module can be handed it.
struct MessageBoxButton {
    int answer;       // IDOK, IDCANCEL, IDYES or IDNO
    const char* text; // as a button shows it, '&' before the access key
    const char* name; // the text without the mark, as scripts and screen readers name it
    char accessKey;   // lower-case letter, 0 for none
};

struct MessageBoxDescription {
    MessageBoxIcon icon;
    MessageBoxButton buttons[3]; // in the order they are shown
    int buttonCount;
    int defaultButton; // index of the button that has the focus first
    int enterAnswer;   // what Enter answers: the default button
    int escapeAnswer;  // what Escape and the close box answer
    bool systemModal;  // stays above every other window
};

MessageBoxDescription describe_message_box(UINT style);

// The button with the given answer, or null when the box has none.
const MessageBoxButton* message_box_button(const MessageBoxDescription& box, int answer);
// The answer whose access key is the letter (either case), or 0.
int message_box_answer_to_key(const MessageBoxDescription& box, char letter);

} // namespace vorn::user
