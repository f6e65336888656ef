// gra2svg's system steps on POSIX.
#include "file_steps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gra2svg {

// Maps each step straight onto POSIX calls; the stream step is empty because POSIX streams have no
// text mode.
void use_binary_standard_streams() {}

int give_usual_mode(int fd)
{
    // umask can only be read by setting it, so the second call puts the old mask back; with 022,
    // 0666 becomes 0644.
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
}

long write_some(int fd, const char* data, std::size_t size)
{
    return static_cast<long>(write(fd, data, size));
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int replace_file(const char* from, const char* to)
{
    return std::rename(from, to) == 0 ? 0 : errno;
}

std::FILE* temporary_file()
{
    return std::tmpfile();
}

std::vector<std::string> ngraph_ini_places()
{
    // Ngraph's own directory is .Ngraph in the home directory, or, without
    // HOME, in the user's configuration directory; the system's file is
    // where Debian's package puts it.
    std::string own;
    if (const char* home = std::getenv("HOME")) {
        own = home;
    } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        own = config;
    } else if (const passwd* user = getpwuid(getuid())) {
        own = std::string(user->pw_dir) + "/.config";
    }
    std::vector<std::string> places;
    if (!own.empty())
        places.push_back(own + "/.Ngraph/Ngraph.ini");
    places.emplace_back("/etc/ngraph-gtk/Ngraph.ini");
    return places;
}

} // namespace gra2svg
