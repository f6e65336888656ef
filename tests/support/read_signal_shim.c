/* A library put in front of the C library with LD_PRELOAD, so that a test
 * can make a signal arrive at a chosen point of the conversion: while the
 * tool reads a given block of its work file. READ_SIGNAL names the read and
 * the signal ("2:INT": the second read of the work file); once that read
 * has returned, the shim sends the process the signal and writes "signal
 * sent at N" to standard error, N being how far into the file the reads
 * before it had gone. The work file is the open file whose name ends in
 * ".$$$". Without READ_SIGNAL every read goes through untouched.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

struct signal_name {
    const char *name;
    int number;
};

static const struct signal_name signal_names[] = {
    {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT},
};

static int is_work_file(int fd)
{
    char link[64], target[4096];
    ssize_t n;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    n = readlink(link, target, sizeof target - 1);
    if (n < 4)
        return 0;
    target[n] = '\0';
    return strcmp(target + n - 4, ".$$$") == 0;
}

ssize_t read(int fd, void *buffer, size_t size)
{
    static ssize_t (*real)(int, void *, size_t);
    static long reads = 0;
    static long long read_so_far = 0;
    const char *plan = getenv("READ_SIGNAL");
    ssize_t n;
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "read");
    n = real(fd, buffer, size);
    if (plan && n >= 0 && is_work_file(fd)) {
        const char *colon = strchr(plan, ':');
        size_t i;
        ++reads;
        if (colon && reads == atol(plan)) {
            char note[64];
            int length = snprintf(note, sizeof note, "signal sent at %lld\n", read_so_far);
            ssize_t ignored = write(STDERR_FILENO, note, (size_t)length);
            (void)ignored;
            for (i = 0; i < sizeof signal_names / sizeof signal_names[0]; ++i)
                if (strcmp(colon + 1, signal_names[i].name) == 0)
                    kill(getpid(), signal_names[i].number);
        }
        read_so_far += n;
    }
    return n;
}
