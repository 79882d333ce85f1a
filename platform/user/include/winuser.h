// The platform's window services for the system's code: the kernel's Win32 services plus
// windows, messages, dialogs, controls, message boxes, cursors and resources. Code that
// uses any window service includes this; <windows.h> alone is the kernel.
#pragma once

#include <windows.h>

#include "win32/user.h"
