// The local heap, and wiping memory that held a secret.
#pragma once

#include "win32/base.h"

using HLOCAL = void*;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Fixed blocks only: the handle is the block's address.
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success, the handle when it could not be freed.
HLOCAL WINAPI LocalFree(HLOCAL memory);

// Zeroes the bytes in a way the compiler may not drop as a dead store (memory about to be
// freed or to go out of scope); returns ptr. The one way the system wipes a secret.
LPVOID SecureZeroMemory(LPVOID ptr, SIZE_T count);
