#include "user/message_box_description.h"

#include <cctype>

namespace vorn::user {

namespace {

constexpr MessageBoxButton kOk{IDOK, "OK", "OK", 0};
constexpr MessageBoxButton kCancel{IDCANCEL, "Cancel", "Cancel", 0};
constexpr MessageBoxButton kYes{IDYES, "&Yes", "Yes", 'y'};
constexpr MessageBoxButton kNo{IDNO, "&No", "No", 'n'};

MessageBoxIcon icon_of(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return MessageBoxIcon::error;
    case MB_ICONQUESTION:
        return MessageBoxIcon::question;
    case MB_ICONEXCLAMATION:
        return MessageBoxIcon::warning;
    case MB_ICONASTERISK:
        return MessageBoxIcon::information;
    default:
        return MessageBoxIcon::none;
    }
}

// The buttons and Escape's answer. A box without Cancel answers Escape (and its close box)
// with its only button, or No: every box can be closed, and closing it never says yes.
struct ButtonSet {
    UINT type;
    MessageBoxButton buttons[3];
    int buttonCount;
    int escapeAnswer;
};
constexpr ButtonSet kButtonSets[] = {
    {MB_OKCANCEL, {kOk, kCancel, {}}, 2, IDCANCEL},
    {MB_YESNO, {kYes, kNo, {}}, 2, IDNO},
    {MB_YESNOCANCEL, {kYes, kNo, kCancel}, 3, IDCANCEL},
};
// Any other type shows OK alone.
constexpr ButtonSet kOkOnly{MB_OK, {kOk, {}, {}}, 1, IDOK};

void set_buttons(MessageBoxDescription& box, UINT style) {
    const ButtonSet* chosen = &kOkOnly;
    for (const ButtonSet& set : kButtonSets) {
        chosen = set.type == (style & MB_TYPEMASK) ? &set : chosen;
    }
    for (int i = 0; i < chosen->buttonCount; ++i) {
        box.buttons[i] = chosen->buttons[i];
    }
    box.buttonCount = chosen->buttonCount;
    box.escapeAnswer = chosen->escapeAnswer;
}

} // namespace

MessageBoxDescription describe_message_box(UINT style) {
    MessageBoxDescription box{};
    box.icon = icon_of(style);
    set_buttons(box, style);
    // A default beyond the last button falls back to the first, as the system's does.
    const int wanted = static_cast<int>((style & MB_DEFMASK) >> 8);
    box.defaultButton = wanted < box.buttonCount ? wanted : 0;
    box.enterAnswer = box.buttons[box.defaultButton].answer;
    box.systemModal = (style & MB_SYSTEMMODAL) != 0;
    return box;
}

const MessageBoxButton* message_box_button(const MessageBoxDescription& box, int answer) {
    for (int i = 0; i < box.buttonCount; ++i) {
        if (box.buttons[i].answer == answer) {
            return &box.buttons[i];
        }
    }
    return nullptr;
}

int message_box_answer_to_key(const MessageBoxDescription& box, char letter) {
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (int i = 0; i < box.buttonCount; ++i) {
        if (box.buttons[i].accessKey != 0 && box.buttons[i].accessKey == wanted) {
            return box.buttons[i].answer;
        }
    }
    return 0;
}

} // namespace vorn::user
