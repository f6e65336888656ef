/* A library put in front of the C library with LD_PRELOAD that plays the
 * other user in a race: when the tool opens its work file (a name ending
 * in ".$$$"), a symbolic link PLANT_LINK -> PLANT_TARGET is made first, in
 * the moment between setting the input aside and creating the new file.
 * With PLANT_HARD set the link is a hard link to PLANT_TARGET; with
 * PLANT_AWAY set, whatever stands under PLANT_LINK is first moved there.
 * Both ways of opening are watched: by a path and relative to an open
 * directory.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static void plant(const char *path)
{
    const char *link_name = getenv("PLANT_LINK");
    const char *target = getenv("PLANT_TARGET");
    const char *away = getenv("PLANT_AWAY");
    size_t n = strlen(path);
    if (!link_name || !target || n < 4 || strcmp(path + n - 4, ".$$$") != 0)
        return;
    if (away)
        (void)rename(link_name, away);
    if (getenv("PLANT_HARD"))
        (void)link(target, link_name);
    else
        (void)symlink(target, link_name);
}

int open(const char *path, int flags, ...)
{
    static int (*next)(const char *, int, ...);
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    if (!next) /* the form POSIX gives for taking a function from dlsym */
        *(void **)&next = dlsym(RTLD_NEXT, "open");
    if (!(flags & O_CREAT))
        plant(path);
    return next(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    static int (*next)(int, const char *, int, ...);
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    if (!next)
        *(void **)&next = dlsym(RTLD_NEXT, "openat");
    if (!(flags & O_CREAT))
        plant(path);
    return next(dir, path, flags, mode);
}
