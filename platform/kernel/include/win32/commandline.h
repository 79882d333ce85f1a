// The process's command line, as one text.
#pragma once

#include "win32/base.h"

// The process's arguments as the host received them, in the code page (from the locale's
// encoding; one that is no text there stands as it is), joined by one blank: an argument
// that holds a blank or a tab and no double quote is put in double quotes (an empty one
// is ""); any other stands as it is, its quotes and backslashes included. The program
// comes first, in Windows form. The text lives as long as the process.
LPSTR WINAPI GetCommandLineA();
