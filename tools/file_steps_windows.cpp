// gra2svg's system steps on Windows.
#include "file_steps.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace gra2svg {

// Carries out the steps with the C runtime and Win32 calls, giving results in the errno style that
// callers expect; two names are compared by the volume and index of the file they open.
void use_binary_standard_streams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

int give_usual_mode(int)
{
    // A new file takes the access rules of its directory.
    return 0;
}

namespace {

// The volume and the index of the file a name names.
bool identity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info)
{
    // Asking for no access rights is enough to query the identity; backup semantics let a
    // directory be opened too.
    HANDLE file = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

} // namespace

long write_some(int fd, const char* data, std::size_t size)
{
    // _write takes an unsigned count and returns an int, so one call is capped at 1 GiB and the
    // caller loops for the rest.
    const unsigned most = 1u << 30;
    return _write(fd, data, size < most ? static_cast<unsigned>(size) : most);
}

bool same_file(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    return identity(a, first) && identity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

int replace_file(const char* from, const char* to)
{
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

std::FILE* temporary_file()
{
    char directory[MAX_PATH + 1], name[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(directory, "g2s", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    // "D": the C library deletes the file when it is closed.
    return std::fopen(name, "w+bD");
}

std::vector<std::string> ngraph_ini_places()
{
    // Ngraph's own directory is Ngraph in HOME, or, without it, in the
    // user's local application data. Where Ngraph itself is installed,
    // and so its system file, gra2svg cannot know.
    std::vector<std::string> places;
    if (const char* home = std::getenv("HOME"))
        places.push_back(std::string(home) + "\\Ngraph\\Ngraph.ini");
    else if (const char* local = std::getenv("LOCALAPPDATA"))
        places.push_back(std::string(local) + "\\Ngraph\\Ngraph.ini");
    return places;
}

} // namespace gra2svg
