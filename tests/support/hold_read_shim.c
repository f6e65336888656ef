/* A library put in front of the C library with LD_PRELOAD that holds a run
 * in the middle of its conversion: when the tool first reads its work file
 * (a name ending in ".$$$"), it writes its process id into the file
 * HOLD_MARK and waits there until a signal handler of the tool has run.
 * A test that has seen the mark sends a signal, and the run is sure to be
 * between the rename and the end of the conversion when the signal comes;
 * a signal that never reaches the tool keeps it waiting.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int work_fd = -1;
static int held = 0;

static void note(const char *path, int fd)
{
    size_t n = strlen(path);
    if (fd >= 0 && n >= 4 && strcmp(path + n - 4, ".$$$") == 0)
        work_fd = fd;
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
    int fd = next(path, flags, mode);
    if (!(flags & O_CREAT))
        note(path, fd);
    return fd;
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
    int fd = next(dir, path, flags, mode);
    if (!(flags & O_CREAT))
        note(path, fd);
    return fd;
}

/* The mark appears whole: written beside it, then renamed into place. */
static void make_mark(const char *mark)
{
    char temporary[4096], text[32];
    snprintf(temporary, sizeof temporary, "%s.new", mark);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    int n = snprintf(text, sizeof text, "%ld\n", (long)getpid());
    (void)!write(fd, text, (size_t)n);
    close(fd);
    rename(temporary, mark);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    static ssize_t (*next)(int, void *, size_t);
    if (!next)
        *(void **)&next = dlsym(RTLD_NEXT, "read");
    const char *mark = getenv("HOLD_MARK");
    if (fd == work_fd && !held && mark) {
        held = 1;
        sigset_t any;
        sigemptyset(&any);
        make_mark(mark);
        sigsuspend(&any);
    }
    return next(fd, buffer, size);
}
