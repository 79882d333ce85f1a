// CComboBox: a combo box.
#pragma once

#include "afx/wnd.h"

// Wraps two combo box messages as members; each sends through CWnd::SendMessage and narrows the
// LRESULT to int.
class CComboBox : public CWnd {
public:
    int AddString(const char* text) {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
    }
};
