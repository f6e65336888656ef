// Files on Windows, reached by their DOS names through the wide-character
// calls of Win32. The file system is blind to letter case itself, so a
// name needs no search of its directory; only the spelling on disk of each
// part of the path is looked up. A Directory holds the directory's path,
// spelled as on disk: the steps of a run name their files by it.
#include "platform/files.h"
#include "platform/open_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/windows/windows_support.h"
#include "sjis/sjis.h"

namespace platform {

using windows::descriptor_of;
using windows::handle_of;
using windows::last_error;

namespace {

// Backslash and slash both separate directories; Win32 takes either, the
// name goes on with backslashes. A 0x5C that is the second byte of a
// double-byte character stays as it is.
std::string with_backslashes(std::string_view name, Encoding encoding)
{
    std::string path(name);
    for (std::size_t i = 0; i < path.size();) {
        std::size_t n = char_bytes_in(encoding, path.data(), path.size(), i);
        if (n == 1 && path[i] == '/')
            path[i] = '\\';
        i += n;
    }
    return path;
}

std::wstring wide(const std::string& path);

// The path with each of its directories and its last part spelled as on
// disk, where the name's code page can hold that spelling. The drive and a
// network server's share stay as given.
std::string spelled_on_disk(const std::string& path, Encoding encoding)
{
    const UINT code_page = windows::code_page_of(encoding);
    std::size_t at = 0;
    if (path.size() >= 2 && path[1] == ':')
        at = 2;
    else if (path.rfind("\\\\", 0) == 0) {
        // \\server\share\...
        at = path.find('\\', 2);
        at = at == std::string::npos ? path.size() : path.find('\\', at + 1);
        if (at == std::string::npos)
            return path;
    }
    std::string spelled = path.substr(0, at);
    while (at < path.size()) {
        std::size_t begin = at;
        while (begin < path.size() && path[begin] == '\\')
            ++begin;
        spelled += path.substr(at, begin - at);
        std::size_t end = begin;
        while (end < path.size() && path[end] != '\\')
            end += char_bytes_in(encoding, path.data(), path.size(), end);
        std::string part = path.substr(begin, end - begin);
        at = end;
        if (part.empty())
            continue;
        if (part != "." && part != "..") {
            WIN32_FIND_DATAW entry;
            HANDLE search = FindFirstFileW(wide(spelled + part).c_str(), &entry);
            if (search != INVALID_HANDLE_VALUE) {
                FindClose(search);
                std::string found = windows::narrow(entry.cFileName, code_page);
                if (windows::widen(found, code_page) == entry.cFileName)
                    part = found;
            }
        }
        spelled += part;
    }
    return spelled;
}

// The encoding in which the paths of this file are kept: the one the last
// resolve_name was given (the work name is made from the input's path).
Encoding path_encoding = Encoding::shift_jis;

std::wstring wide(const std::string& path)
{
    return windows::widen(path, windows::code_page_of(path_encoding));
}

// done: how many bytes reached the file, also when the write fails.
SysError write_all(HANDLE handle, const char* data, std::size_t size, std::size_t& done)
{
    done = 0;
    while (size > 0) {
        DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, data, part, &written, nullptr))
            return last_error("WriteFile");
        if (written == 0)
            return SysError{ENOSPC, "WriteFile"};
        data += written;
        size -= written;
        done += written;
    }
    return {};
}

} // namespace

// What a Directory holds: the path its entries' names go behind, as UTF-16
// (empty for the working directory; else ending in a backslash, or in the
// colon of a drive letter for that drive's current directory), and the
// code page of those names.
struct Directory::State {
    std::wstring prefix;
    UINT code_page = windows::tool_code_page;
};

Directory::Directory() = default;
Directory::~Directory() = default;
Directory::Directory(Directory&& other) noexcept = default;
Directory& Directory::operator=(Directory&& other) noexcept = default;

struct DirectoryAccess {
    static Directory at(std::wstring prefix, UINT code_page)
    {
        Directory directory;
        directory.state_ = std::make_unique<Directory::State>();
        directory.state_->prefix = std::move(prefix);
        directory.state_->code_page = code_page;
        return directory;
    }
    // The path of the directory's entry name.
    static std::wstring path(const Directory& directory, const std::string& name)
    {
        if (!directory.state_)
            return wide(name);
        return directory.state_->prefix + windows::widen(name, directory.state_->code_page);
    }
};

namespace {

std::wstring path_in(const Directory& directory, const std::string& name)
{
    return DirectoryAccess::path(directory, name);
}

// Where the last part of path begins: behind its last backslash, or behind
// the colon of a drive letter that no backslash follows.
std::size_t last_part_at(const std::string& path, Encoding encoding)
{
    std::size_t at = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    for (std::size_t i = 0; i < path.size();) {
        std::size_t n = char_bytes_in(encoding, path.data(), path.size(), i);
        i += n;
        if (n == 1 && path[i - 1] == '\\')
            at = i;
    }
    return at;
}

} // namespace

SysError write_all(int fd, std::string_view bytes)
{
    std::size_t done;
    return write_all(handle_of(fd), bytes.data(), bytes.size(), done);
}

ResolvedName resolve_name(std::string_view name, Encoding encoding, std::string_view)
{
    path_encoding = encoding;
    ResolvedName result;
    result.path = with_backslashes(name, encoding);
    // The file system is blind to case itself: the upper-cased name finds
    // the file that the user's own spelling names.
    const std::wstring path = wide(result.path);
    auto settle = [&] {
        const std::size_t entry_at = last_part_at(result.path, encoding);
        result.entry = result.path.substr(entry_at);
        result.parent = DirectoryAccess::at(wide(result.path.substr(0, entry_at)),
                                            windows::code_page_of(encoding));
        return std::move(result);
    };
    if (result.path.empty() || result.path.back() == '\\')
        return settle();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        // A missing file is no error; a missing directory of the path, or
        // one that cannot be used, is.
        if (error != ERROR_FILE_NOT_FOUND)
            result.error = SysError{error == ERROR_PATH_NOT_FOUND ? ENOENT : windows::errno_of(error),
                                    "GetFileAttributesW"};
        return settle();
    }
    result.found = true;
    result.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The spelling on disk of each part: the output is created under it,
    // the work name follows it, the follow-up command is given it. A
    // device name (NUL, CON, COM1 ...) has no entry in a directory.
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(path.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        result.special = !result.directory;
        return settle();
    }
    FindClose(search);
    if (!result.directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link: only one that leads to a file is a file.
        HANDLE target = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (target == INVALID_HANDLE_VALUE) {
            result.special = true;
            return settle();
        }
        CloseHandle(target);
    }
    result.path = spelled_on_disk(result.path, encoding);
    return settle();
}

bool drive_exists(char letter)
{
    unsigned char c = static_cast<unsigned char>(letter);
    if (c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z')
        return false;
    return (GetLogicalDrives() >> (c - 'A') & 1) != 0;
}

bool has_entry(Directory& directory, std::string_view name, Encoding)
{
    // The file system itself is blind to case; the directory's code page is
    // that of the name it was found by.
    return GetFileAttributesW(path_in(directory, std::string(name)).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
}

namespace {

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

SysError identity_of(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return last_error("GetFileInformationByHandle");
    identity = identity_of(info);
    return {};
}

// Opens the file of path (links followed) for no more than access, letting
// others do anything meanwhile; a directory too.
HANDLE open_to_look(const std::wstring& path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// None when handle is the file `file`; ENOENT when it is another one, or
// the error of the look.
SysError look_for(HANDLE handle, const FileIdentity& file)
{
    FileIdentity identity;
    if (SysError error = identity_of(handle, identity))
        return error;
    if (identity != file)
        return SysError{ENOENT, "GetFileInformationByHandle: not the file"};
    return {};
}

} // namespace

SysError rename_no_replace(const Directory& directory, const std::string& from,
                           const std::string& to, FileIdentity& moved)
{
    const std::wstring from_path = path_in(directory, from);
    HANDLE file = open_to_look(from_path, 0);
    if (file == INVALID_HANDLE_VALUE)
        return last_error("CreateFileW");
    SysError error = identity_of(file, moved);
    CloseHandle(file);
    if (error)
        return error;
    // Without MOVEFILE_REPLACE_EXISTING a taken name is never replaced.
    if (!MoveFileExW(from_path.c_str(), path_in(directory, to).c_str(), 0))
        return last_error("MoveFileExW");
    return {};
}

SysError remove_copy(const Directory& directory, const std::string& name,
                     const FileIdentity& file, const std::string& kept_name,
                     const FileIdentity& kept)
{
    HANDLE other = open_to_look(path_in(directory, kept_name), 0);
    if (other == INVALID_HANDLE_VALUE)
        return last_error("CreateFileW");
    SysError error = look_for(other, kept);
    CloseHandle(other);
    if (error)
        return error;
    // The file is held to the one meant and deleted through the same handle.
    HANDLE copy = open_to_look(path_in(directory, name), DELETE);
    if (copy == INVALID_HANDLE_VALUE)
        return last_error("CreateFileW");
    error = look_for(copy, file);
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!error && !SetFileInformationByHandle(copy, FileDispositionInfo, &disposition,
                                              sizeof disposition))
        error = last_error("SetFileInformationByHandle");
    CloseHandle(copy);
    return error;
}

SysError file_mode(const InputFile& file, unsigned& mode)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(file.fd), &info))
        return last_error("GetFileInformationByHandle");
    // Windows has one permission of its own on a file: read-only or not.
    mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return {};
}

SysError open_input(InputFile& file, const std::string& path)
{
    return open_input(file, Directory{}, path);
}

SysError open_input(InputFile& file, const Directory& directory, const std::string& name)
{
    // Others may read the file meanwhile, nobody may change or delete it.
    HANDLE handle = CreateFileW(path_in(directory, name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error("CreateFileW");
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return SysError{EINVAL, "open: not a regular file"};
    }
    FileIdentity identity;
    if (SysError error = identity_of(handle, identity)) {
        CloseHandle(handle);
        return error;
    }
    start_reading(file, descriptor_of(handle));
    file.identity = identity;
    return {};
}

SysError fill(InputFile& file, std::size_t carry_from, bool keep_block)
{
    if (file.pos < file.end || file.at_eof)
        return {};
    const std::size_t carried = carry_over(file, carry_from, keep_block);
    DWORD n = 0;
    if (!ReadFile(handle_of(file.fd), file.buffer.get() + carried,
                  static_cast<DWORD>(input_buffer_bytes - carried), &n, nullptr))
        return last_error("ReadFile");
    bytes_read(file, carried + n);
    file.at_eof = n == 0;
    return {};
}

SysError close_input(InputFile& file)
{
    if (file.fd < 0)
        return {};
    HANDLE handle = handle_of(file.fd);
    file.fd = -1;
    track(file, false);
    if (!CloseHandle(handle))
        return last_error("CloseHandle");
    return {};
}

SysError create_output(OutputFile& file, const std::string& path, unsigned mode)
{
    return create_output(file, Directory{}, path, mode);
}

SysError create_output(OutputFile& file, const Directory& directory, const std::string& name,
                       unsigned mode)
{
    // The input's name was renamed away a moment ago, so the name is free.
    // Whatever stands there now was put there meanwhile (a link to another
    // user's file, say): CREATE_NEW never opens it, let alone empties it.
    // A read-only drawing gives a read-only file; the attribute holds for
    // later opens, this handle may write.
    DWORD attributes = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = CreateFileW(path_in(directory, name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error("CreateFileW");
    file.fd = descriptor_of(handle);
    track(file, true);
    if (SysError error = identity_of(handle, file.identity))
        return error;
    file.start_empty();
    return {};
}

SysError flush(OutputFile& file)
{
    if (file.fd < 0 || file.buffer.empty())
        return {};
    std::size_t done;
    HANDLE handle = handle_of(file.fd);
    SysError error = write_all(handle, file.buffer.data(), file.buffer.size(), done);
    if (error) {
        // A full disk takes what fits: a record begun goes again.
        const std::size_t whole = file.whole_records_within(done);
        if (whole < done) {
            LARGE_INTEGER end;
            end.QuadPart = static_cast<LONGLONG>(file.written_ + whole);
            if (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN))
                SetEndOfFile(handle);
        }
        file.buffer_written(whole);
    } else {
        file.buffer_written(file.buffer.size());
    }
    return error;
}

SysError copy_owner(OutputFile&, const InputFile&, unsigned)
{
    // The new file belongs to the user who runs the tool and takes the
    // access rules of its directory, as every file made there does.
    return {};
}

SysError close_output(OutputFile& file)
{
    if (file.fd < 0)
        return {};
    SysError error = flush(file);
    HANDLE handle = handle_of(file.fd);
    // The data on the disk before the work file, the last copy of the
    // input, is deleted.
    if (!error && !FlushFileBuffers(handle) && GetLastError() != ERROR_INVALID_FUNCTION)
        error = last_error("FlushFileBuffers");
    file.fd = -1;
    track(file, false);
    if (!CloseHandle(handle) && !error)
        error = last_error("CloseHandle");
    return error;
}

SysError sync_directory(const Directory&)
{
    // NTFS writes its directory entries through its journal: once the data
    // of the file are flushed, its entry is safe as well.
    return {};
}

void close_descriptor(int fd)
{
    CloseHandle(handle_of(fd));
}

} // namespace platform
