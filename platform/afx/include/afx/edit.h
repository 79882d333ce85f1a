// CEdit: an edit control.
#pragma once

#include "afx/wnd.h"

class CEdit : public CWnd {};
