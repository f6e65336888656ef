/* A library put in front of the C library with LD_PRELOAD, so that the
 * tests can make one kind of system call fail where the fault cannot be made
 * for real. FAULT_SHIM names the call and the error, as in
 * "FAULT_SHIM=write:ENOSPC"; without it every call goes through.
 *
 * Calls:  read, write, fsync  on regular files only (the console stays
 *                             usable, so the report can still be written);
 *         open-read           opening a regular file without O_CREAT;
 *         open-create         opening with O_CREAT;
 *         unlink              deleting any name.
 * Each is watched by a path and relative to an open directory (openat,
 * unlinkat) alike.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

struct error_name {
    const char *name;
    int number;
};

static const struct error_name error_names[] = {
    {"EACCES", EACCES}, {"EPERM", EPERM},   {"EIO", EIO},         {"ENOSPC", ENOSPC},
    {"EDQUOT", EDQUOT}, {"EROFS", EROFS},   {"EBUSY", EBUSY},     {"ETXTBSY", ETXTBSY},
    {"ENXIO", ENXIO},   {"ENODEV", ENODEV}, {"EMFILE", EMFILE},   {"ENFILE", ENFILE},
    {"ENOENT", ENOENT}, {"EAGAIN", EAGAIN}, {"EDEADLK", EDEADLK}, {"ENAMETOOLONG", ENAMETOOLONG},
};

/* The error that call is to fail with, 0 when it is to succeed. */
static int planned_error(const char *call)
{
    const char *plan = getenv("FAULT_SHIM");
    size_t call_length = strlen(call);
    size_t i;
    if (!plan || strncmp(plan, call, call_length) != 0 || plan[call_length] != ':')
        return 0;
    for (i = 0; i < sizeof error_names / sizeof error_names[0]; ++i)
        if (strcmp(plan + call_length + 1, error_names[i].name) == 0)
            return error_names[i].number;
    return 0;
}

static int is_regular_file(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

static int is_regular_path_at(int dir, const char *path)
{
    struct stat info;
    return fstatat(dir, path, &info, 0) == 0 && S_ISREG(info.st_mode);
}

static int is_regular_path(const char *path)
{
    return is_regular_path_at(AT_FDCWD, path);
}

/* Fills the function pointer at slot with the C library's own call (the
 * form POSIX gives for taking a function from dlsym). */
static void next(const char *name, void *slot)
{
    *(void **)slot = dlsym(RTLD_NEXT, name);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    ssize_t (*real)(int, void *, size_t);
    int error = planned_error("read");
    if (error && is_regular_file(fd)) {
        errno = error;
        return -1;
    }
    next("read", &real);
    return real(fd, buffer, size);
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    ssize_t (*real)(int, const void *, size_t);
    int error = planned_error("write");
    if (error && is_regular_file(fd)) {
        errno = error;
        return -1;
    }
    next("write", &real);
    return real(fd, buffer, size);
}

int fsync(int fd)
{
    int (*real)(int);
    int error = planned_error("fsync");
    if (error && is_regular_file(fd)) {
        errno = error;
        return -1;
    }
    next("fsync", &real);
    return real(fd);
}

int unlink(const char *path)
{
    int (*real)(const char *);
    int error = planned_error("unlink");
    if (error) {
        errno = error;
        return -1;
    }
    next("unlink", &real);
    return real(path);
}

static int open_with(const char *call, const char *path, int flags, mode_t mode)
{
    int (*real)(const char *, int, ...);
    int error = (flags & O_CREAT) ? planned_error("open-create")
                                  : (is_regular_path(path) ? planned_error("open-read") : 0);
    if (error) {
        errno = error;
        return -1;
    }
    next(call, &real);
    return real(path, flags, mode);
}

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, unsigned int);
        va_end(arguments);
    }
    return open_with("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, unsigned int);
        va_end(arguments);
    }
    return open_with("open64", path, flags, mode);
}

int unlinkat(int dir, const char *path, int flags)
{
    int (*real)(int, const char *, int);
    int error = planned_error("unlink");
    if (error) {
        errno = error;
        return -1;
    }
    next("unlinkat", &real);
    return real(dir, path, flags);
}

static int openat_with(const char *call, int dir, const char *path, int flags, mode_t mode)
{
    int (*real)(int, const char *, int, ...);
    int error = (flags & O_CREAT)                 ? planned_error("open-create")
                : is_regular_path_at(dir, path) ? planned_error("open-read")
                                                : 0;
    if (error) {
        errno = error;
        return -1;
    }
    next(call, &real);
    return real(dir, path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, unsigned int);
        va_end(arguments);
    }
    return openat_with("openat", dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, unsigned int);
        va_end(arguments);
    }
    return openat_with("openat64", dir, path, flags, mode);
}
