// Texts between code pages and UTF-16, and Win32 errors as errno numbers.
#include "platform/windows/windows_support.h"

#include <cerrno>

namespace platform::windows {

// Text conversion takes its code page as an argument: code_page_of picks it from an encoding, or
// user_code_page asks the system for the ANSI one, and widen and narrow then convert in two
// passes. Separately, last_error turns the thread's last Win32 error into an errno number through
// errno_of.
UINT user_code_page()
{
    return GetACP();
}

UINT code_page_of(Encoding encoding)
{
    switch (encoding) {
    case Encoding::shift_jis:
        return tool_code_page;
    case Encoding::utf8:
        return CP_UTF8;
    case Encoding::single_byte:
        // Leaves the switch for the ANSI code page returned below it.
        break;
    }
    return user_code_page();
}

std::wstring widen(std::string_view bytes, UINT code_page)
{
    // The Win32 call fails on a length of 0, so empty text never reaches it.
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    // With no buffer the call only counts: the two bytes 83 41 in code page 932 give n = 1. The
    // explicit length means no terminator is needed or counted.
    int n = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), n);
    return text;
}

std::string narrow(std::wstring_view text, UINT code_page)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The last two arguments must stay null, since CP_UTF8 rejects anything else there.
    int n = WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

bool narrow_exactly(std::wstring_view text, UINT code_page, std::string& bytes)
{
    bytes.clear();
    if (text.empty())
        return true;
    const int size = static_cast<int>(text.size());
    // UTF-8 holds every character but a lone surrogate; it takes neither
    // the flag nor the default character.
    const bool utf8 = code_page == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const char unknown[] = "?";
    BOOL defaulted = FALSE;
    int n = WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0,
                                utf8 ? nullptr : unknown, utf8 ? nullptr : &defaulted);
    if (n <= 0) {
        bytes = narrow(text, code_page);
        return false;
    }
    bytes.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, flags, text.data(), size, bytes.data(), n,
                        utf8 ? nullptr : unknown, utf8 ? nullptr : &defaulted);
    // The bytes must come back as the same characters.
    return !defaulted && widen(bytes, code_page) == text;
}

int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    // A directory of the path is missing.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
        return EPERM;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    // Another program shares or locks the file.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENXIO;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return EIO;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
        return ENAMETOOLONG;
    // run_interpreter keeps ENOMEM and turns every other number into ENOENT, so both memory errors
    // must map here.
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        return ENOEXEC;
    // Never 0, so an unlisted error cannot pass for success.
    default:
        return EINVAL;
    }
}

SysError last_error(const char* call)
{
    // Call this right after the failure, before another Win32 call replaces the code.
    int number = errno_of(GetLastError());
    return SysError{number == 0 ? EINVAL : number, call};
}

} // namespace platform::windows
