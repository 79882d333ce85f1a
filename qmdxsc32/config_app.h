// The library's application object and the result mapping shared by the exports.
#pragma once

#include <afxwin.h>

class CConfigApp : public CWinApp {
public:
    CConfigApp();

    // A dialog's help (F1, the caption's help button): a message box over it with what
    // the dialog is for and its keys, from the string table; others as the framework's.
    void WinHelp(ULONG_PTR data, UINT command = HELP_CONTEXT) override;

    DECLARE_MESSAGE_MAP()
};

// IDOK -> 0, IDCANCEL -> 1, anything else -> -1.
int MapDialogResult(INT_PTR endCode);
