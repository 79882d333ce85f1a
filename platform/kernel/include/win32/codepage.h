// Moving through 8-bit text by whole characters of the system code page.
//
// VORN_CODEPAGE names the code page (1252 when unset or unknown); 932, 936, 949 and 950
// are double-byte, with the lead bytes 0x81-0x9F and 0xE0-0xFC (932) or 0x81-0xFE.
#pragma once

#include "win32/base.h"

BOOL WINAPI IsDBCSLeadByte(BYTE testChar);

// The next character; at the terminator, the terminator itself.
LPSTR WINAPI CharNextA(LPCSTR current);

// The character before current, found by walking from start; start itself when current
// is at or before start.
LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR current);
