// gra2svg's system steps on Windows.
#include "file_steps.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace gra2svg {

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

int replace_file(const char* from, const char* to)
{
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

} // namespace gra2svg
