// What the Windows side of the platform layer shares: names and texts
// between the user's code page and UTF-16, handles kept where the headers
// keep a descriptor, and Win32 errors as the errno numbers that the tool's
// error table knows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <windows.h>

#include "platform/files.h"
#include "sjis/sjis.h"

namespace platform::windows {

// The code page of the tool's own texts and of the drawing's: Shift-JIS.
inline constexpr UINT tool_code_page = 932;

// The code page of what the user gives: the program's arguments and the
// environment arrive in the ANSI code page (932 on a Japanese Windows).
UINT user_code_page();

// The code page of a text in the given encoding.
UINT code_page_of(Encoding encoding);

// Bytes of a code page as UTF-16 and back; a character without an
// equivalent becomes the code page's default character.
std::wstring widen(std::string_view bytes, UINT code_page);
std::string narrow(std::wstring_view text, UINT code_page);

// Text in a code page, character for character: false when a character has
// no exact equivalent there, not even one that Windows would pick as its
// look-alike (a best-fit character: "1" for "¹", "\" for "¥" in code page
// 932, "a" for "ā" in 1252). Such a character becomes "?" in bytes, which
// no file name may hold.
bool narrow_exactly(std::wstring_view text, UINT code_page, std::string& bytes);

// A kernel handle has 32 significant bits (Windows sign-extends them for
// 32-bit processes), so it fits where the POSIX side keeps a descriptor;
// INVALID_HANDLE_VALUE becomes -1, "no file".
inline int descriptor_of(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}
inline HANDLE handle_of(int descriptor)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor));
}

// The errno number that stands for a Win32 error code.
int errno_of(DWORD error);
// GetLastError of a failed call, as errno, with the call's name.
SysError last_error(const char* call);

} // namespace platform::windows
