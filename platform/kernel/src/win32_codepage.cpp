// Moving through 8-bit text by whole characters of the process code page.
#include "win32/codepage.h"

#include "kernel/codepage.h"

BOOL WINAPI IsDBCSLeadByte(BYTE testChar) {
    return vorn::kernel::process_code_page().is_lead_byte(testChar) ? TRUE : FALSE;
}

LPSTR WINAPI CharNextA(LPCSTR current) {
    if (*current == '\0') {
        return const_cast<LPSTR>(current);
    }
    // A lead byte just before the terminator stands alone.
    if (IsDBCSLeadByte(static_cast<BYTE>(*current)) && current[1] != '\0') {
        return const_cast<LPSTR>(current + 2);
    }
    return const_cast<LPSTR>(current + 1);
}

LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR current) {
    if (current <= start) {
        return const_cast<LPSTR>(start);
    }
    // A trail byte cannot be told from a lead byte by itself, so walk from the start.
    const vorn::kernel::CodePage& page = vorn::kernel::process_code_page();
    LPCSTR position = start;
    for (;;) {
        LPCSTR next = position;
        if (*next != '\0') {
            next += page.is_lead_byte(static_cast<unsigned char>(*next)) && next[1] != '\0' ? 2 : 1;
        }
        if (next >= current || next == position) {
            return const_cast<LPSTR>(position);
        }
        position = next;
    }
}
