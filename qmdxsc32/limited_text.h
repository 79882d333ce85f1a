// A dialog's text field and its limit, exchanged as one: the value the dialog reads is never
// longer than the field may take, and one that is stops the exchange with the framework's
// message, as DDV_MaxChars does.
#pragma once

#include <afxwin.h>

inline void exchange_limited_text(CDataExchange* pDX, int id, CString& value, int maxChars) {
    DDX_Text(pDX, id, value);
    DDV_MaxChars(pDX, value, maxChars);
}
