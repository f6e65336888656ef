// gra2svg's system steps on POSIX.
#include "file_steps.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace gra2svg {

void use_binary_standard_streams() {}

int give_usual_mode(int fd)
{
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
}

int replace_file(const char* from, const char* to)
{
    return std::rename(from, to) == 0 ? 0 : errno;
}

} // namespace gra2svg
