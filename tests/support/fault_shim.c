/* A library put in front of the C library with LD_PRELOAD, so that the
 * tests can make chosen system calls fail where the fault cannot be made
 * for real. FAULT_SHIM holds the plan: one fault or several, separated by
 * commas, each
 *
 *     CALL[@ENDING]:ERROR[+OPTION...]       as in "write:ENOSPC"
 *
 * Without it every call goes through.
 *
 * Calls:  read, write, fsync  on regular files only (the console stays
 *                             usable, so the report can still be written);
 *         open-read           opening a regular file without O_CREAT;
 *         open-create         opening with O_CREAT;
 *         unlink              deleting any name;
 *         link                making a second name (linkat, link);
 *         renameat2           renaming with flags;
 *         stat                looking at a name (fstatat).
 * Each is watched by a path and relative to an open directory alike.
 * @ENDING: only calls on a name that ends so, ASCII letter case aside (for
 *         link and renameat2, the new name): "unlink@.gra".
 * ERROR:  an errno name, or OK for a call that goes through (with what its
 *         options do).
 * Options:
 *   done        the call is made all the same, and its success reported
 *               as the error: a reply that was lost, and the call sent
 *               again, as over NFS;
 *   after-CALL  only once the program has asked for CALL (link or
 *               open-create);
 *   plant       first another user's file takes the place of the path
 *               FAULT_OTHER, in one step (a name taken or replaced
 *               meanwhile).
 * The first fault of the plan that fits a call decides it.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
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
    {"EINVAL", EINVAL}, {"ENOSYS", ENOSYS}, {"EEXIST", EEXIST},   {"ESTALE", ESTALE},
    {"OK", 0},
};

/* What the plan says of one call. */
struct fault {
    int planned; /* a fault of the plan fits the call */
    int error;   /* 0: the call goes through */
    int done;
    int plant;
};

/* The calls an after-CALL option may name, and whether the program has
 * asked for each yet. */
static const char *const watched_calls[] = {"link", "open-create"};
enum { watched_count = sizeof watched_calls / sizeof watched_calls[0] };
static int asked_for[watched_count];

static void note_asked(const char *call)
{
    size_t i;
    for (i = 0; i < watched_count; ++i)
        if (strcmp(call, watched_calls[i]) == 0)
            asked_for[i] = 1;
}

/* Fills the function pointer at slot with the C library's own call (the
 * form POSIX gives for taking a function from dlsym). */
static void next(const char *name, void *slot)
{
    *(void **)slot = dlsym(RTLD_NEXT, name);
}

static int real_fstatat(int dir, const char *path, struct stat *info, int flags)
{
    int (*real)(int, const char *, struct stat *, int);
    next("fstatat", &real);
    return real(dir, path, info, flags);
}

/* The errno named by the length bytes at name; -1 for a name not known. */
static int error_number(const char *name, size_t length)
{
    size_t i;
    for (i = 0; i < sizeof error_names / sizeof error_names[0]; ++i)
        if (strlen(error_names[i].name) == length && strncmp(name, error_names[i].name, length) == 0)
            return error_names[i].number;
    return -1;
}

/* True when option is one of the '+'-separated options in the length
 * bytes at options. */
static int has_option(const char *options, size_t length, const char *option)
{
    const char *at = options;
    const char *end = options + length;
    while (at < end) {
        const char *plus = memchr(at, '+', (size_t)(end - at));
        size_t part = (size_t)((plus ? plus : end) - at);
        if (part == strlen(option) && strncmp(at, option, part) == 0)
            return 1;
        at += part + 1;
    }
    return 0;
}

/* No after-CALL among the options names a call not yet asked for. */
static int armed(const char *options, size_t length)
{
    size_t i;
    char option[32];
    for (i = 0; i < watched_count; ++i) {
        snprintf(option, sizeof option, "after-%s", watched_calls[i]);
        if (!asked_for[i] && has_option(options, length, option))
            return 0;
    }
    return 1;
}

static int ends_with(const char *name, const char *ending, size_t length)
{
    size_t n = name ? strlen(name) : 0;
    return n >= length && strncasecmp(name + n - length, ending, length) == 0;
}

/* The first fault of the plan that fits call on name (NULL: a call on no
 * name). */
static struct fault planned(const char *call, const char *name)
{
    struct fault fault = {0, 0, 0, 0};
    const char *plan = getenv("FAULT_SHIM");
    const size_t call_length = strlen(call);
    while (plan && *plan) {
        const char *comma = strchr(plan, ',');
        const char *end = comma ? comma : plan + strlen(plan);
        const char *colon = memchr(plan, ':', (size_t)(end - plan));
        const char *at = colon ? memchr(plan, '@', (size_t)(colon - plan)) : NULL;
        const char *head_end = at ? at : colon;
        if (colon && (size_t)(head_end - plan) == call_length &&
            strncmp(plan, call, call_length) == 0 &&
            (!at || ends_with(name, at + 1, (size_t)(colon - at - 1)))) {
            const char *error = colon + 1;
            const char *plus = memchr(error, '+', (size_t)(end - error));
            const char *options = plus ? plus + 1 : end;
            const size_t options_length = (size_t)(end - options);
            const int number = error_number(error, (size_t)((plus ? plus : end) - error));
            if (number >= 0 && armed(options, options_length)) {
                fault.planned = 1;
                fault.error = number;
                fault.done = has_option(options, options_length, "done");
                fault.plant = has_option(options, options_length, "plant");
                return fault;
            }
        }
        plan = comma ? comma + 1 : NULL;
    }
    return fault;
}

/* Another user's file in place of FAULT_OTHER, put there in one step. */
static void plant_other(void)
{
    int (*real_open)(const char *, int, ...);
    ssize_t (*real_write)(int, const void *, size_t);
    static const char bytes[] = "another user's file\r\n";
    const char *other = getenv("FAULT_OTHER");
    char making[4096];
    int fd;
    if (!other || snprintf(making, sizeof making, "%s.planting", other) >= (int)sizeof making)
        return;
    next("open", &real_open);
    next("write", &real_write);
    fd = real_open(making, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    (void)!real_write(fd, bytes, sizeof bytes - 1);
    close(fd);
    (void)rename(making, other);
}

/* Before a call that fault fits: the plant, if asked for. True when the
 * call is to be made. */
static int make_call(struct fault fault)
{
    if (fault.plant)
        plant_other();
    return !fault.error || fault.done;
}

/* The result of a call that fault fits: its own, or the planned error. */
static int result_of(struct fault fault, int result)
{
    if (!fault.error)
        return result;
    errno = fault.error;
    return -1;
}

static int is_regular_file(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

static int is_regular_path_at(int dir, const char *path)
{
    struct stat info;
    return real_fstatat(dir, path, &info, 0) == 0 && S_ISREG(info.st_mode);
}

/* The fault for a call on the regular file fd, none for another file. */
static struct fault planned_for_file(const char *call, int fd)
{
    struct fault fault = planned(call, NULL);
    if (fault.planned && !is_regular_file(fd))
        fault.planned = fault.error = fault.done = fault.plant = 0;
    return fault;
}

ssize_t read(int fd, void *buffer, size_t size)
{
    ssize_t (*real)(int, void *, size_t);
    struct fault fault = planned_for_file("read", fd);
    ssize_t result = -1;
    next("read", &real);
    if (make_call(fault))
        result = real(fd, buffer, size);
    return fault.error ? result_of(fault, -1) : result;
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    ssize_t (*real)(int, const void *, size_t);
    struct fault fault = planned_for_file("write", fd);
    ssize_t result = -1;
    next("write", &real);
    if (make_call(fault))
        result = real(fd, buffer, size);
    return fault.error ? result_of(fault, -1) : result;
}

int fsync(int fd)
{
    int (*real)(int);
    struct fault fault = planned_for_file("fsync", fd);
    int result = -1;
    next("fsync", &real);
    if (make_call(fault))
        result = real(fd);
    return result_of(fault, result);
}

int unlinkat(int dir, const char *path, int flags)
{
    int (*real)(int, const char *, int);
    struct fault fault = planned("unlink", path);
    int result = -1;
    next("unlinkat", &real);
    if (make_call(fault))
        result = real(dir, path, flags);
    return result_of(fault, result);
}

int unlink(const char *path)
{
    return unlinkat(AT_FDCWD, path, 0);
}

int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags)
{
    int (*real)(int, const char *, int, const char *, int);
    struct fault fault = planned("link", to);
    int result = -1;
    note_asked("link");
    next("linkat", &real);
    if (make_call(fault))
        result = real(from_dir, from, to_dir, to, flags);
    return result_of(fault, result);
}

int link(const char *from, const char *to)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags)
{
    int (*real)(int, const char *, int, const char *, unsigned int);
    struct fault fault = planned("renameat2", to);
    int result = -1;
    next("renameat2", &real);
    if (make_call(fault))
        result = real(from_dir, from, to_dir, to, flags);
    return result_of(fault, result);
}

int fstatat(int dir, const char *path, struct stat *info, int flags)
{
    struct fault fault = planned("stat", path);
    int result = -1;
    if (make_call(fault))
        result = real_fstatat(dir, path, info, flags);
    return result_of(fault, result);
}

/* The same call under its other name; struct stat64 and struct stat are
 * one layout where this library is used (64-bit systems). */
int fstatat64(int dir, const char *path, struct stat64 *info, int flags)
{
    return fstatat(dir, path, (struct stat *)info, flags);
}

/* Opens path (relative to dir, when by_path is false) with the C
 * library's call of that name. */
static int open_with(const char *call, int by_path, int dir, const char *path, int flags,
                     mode_t mode)
{
    const char *kind = (flags & O_CREAT) ? "open-create" : "open-read";
    struct fault fault = planned(kind, path);
    int result = -1;
    if (!(flags & O_CREAT) && fault.planned && !is_regular_path_at(by_path ? AT_FDCWD : dir, path))
        fault.planned = fault.error = fault.done = fault.plant = 0;
    note_asked(kind);
    if (make_call(fault)) {
        if (by_path) {
            int (*real)(const char *, int, ...);
            next(call, &real);
            result = real(path, flags, mode);
        } else {
            int (*real)(int, const char *, int, ...);
            next(call, &real);
            result = real(dir, path, flags, mode);
        }
    }
    return result_of(fault, result);
}

/* The mode argument, which only a call that may create a file has. */
#define MODE_OF(flags, mode) \
    do { \
        if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) { \
            va_list arguments; \
            va_start(arguments, flags); \
            mode = (mode_t)va_arg(arguments, unsigned int); \
            va_end(arguments); \
        } \
    } while (0)

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return open_with("open", 1, AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return open_with("open64", 1, AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return open_with("openat", 0, dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    MODE_OF(flags, mode);
    return open_with("openat64", 0, dir, path, flags, mode);
}
