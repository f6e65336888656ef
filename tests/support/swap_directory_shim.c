/* A library put in front of the C library with LD_PRELOAD that plays the
 * other user in a race: the first time the tool opens its work file for
 * reading (a name ending in ".$$$"), the directory SWAP_DIR is first moved
 * to SWAP_AWAY and a symbolic link SWAP_DIR -> SWAP_TO put in its place,
 * in the moment between setting the input aside and creating the new file.
 * Both ways of opening are watched: by a path and relative to an open
 * directory.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int swap(const char *path, int flags, int fd)
{
    static int done;
    const char *dir = getenv("SWAP_DIR");
    const char *away = getenv("SWAP_AWAY");
    const char *to = getenv("SWAP_TO");
    size_t n = strlen(path);
    if (fd < 0 || done || (flags & O_CREAT) || !dir || !away || !to || n < 4 ||
        strcmp(path + n - 4, ".$$$") != 0)
        return fd;
    done = 1;
    if (rename(dir, away) == 0)
        (void)symlink(to, dir);
    return fd;
}

static mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
}

/* The form POSIX gives for taking a function from dlsym. */
typedef int open_call(const char *, int, ...);
typedef int openat_call(int, const char *, int, ...);
#define NEXT(type, name) \
    static type *next; \
    if (!next) \
        *(void **)&next = dlsym(RTLD_NEXT, name)

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    NEXT(open_call, "open");
    return swap(path, flags, next(path, flags, mode));
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    NEXT(open_call, "open64");
    return swap(path, flags, next(path, flags, mode));
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    NEXT(openat_call, "openat");
    return swap(path, flags, next(dirfd, path, flags, mode));
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    NEXT(openat_call, "openat64");
    return swap(path, flags, next(dirfd, path, flags, mode));
}
