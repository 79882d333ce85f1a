// Basic Win32 types, the calling convention, error codes and handles.
#pragma once

#include <cstdint>

#if defined(__i386__)
// On 32-bit x86 the callee pops its own arguments, as Windows programs calling these functions
// expect; elsewhere the host's usual convention applies.
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI
#endif

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using BOOL = int;
using CHAR = char;
using HANDLE = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Not a pointer anyone may dereference: the value a failed open returns.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Numbered as Win32 numbers them, since programs compare GetLastError's result against these
// values.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Read after a call reports failure, to learn why: a state file that is missing and not created
// gives ERROR_FILE_NOT_FOUND (2).
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

// Closing a file's handle leaves its host descriptor open while a mapping of that file still
// shares it.
BOOL WINAPI CloseHandle(HANDLE handle);
