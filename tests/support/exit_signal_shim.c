/* A library put in front of the C library with LD_PRELOAD, so that a test
 * can make signals arrive at the last moment of a run: when the process
 * calls exit, the shim first sends the process each signal that
 * EXIT_SIGNALS names ("TERM,INT,HUP,QUIT"), then lets exit go on. It writes
 * "exit signals sent" to standard error first, so that a test can tell that
 * the signals were really sent. Without EXIT_SIGNALS exit is left alone.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct signal_name {
    const char *name;
    int number;
};

static const struct signal_name signal_names[] = {
    {"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}, {"PIPE", SIGPIPE},
};

static void send_named_signals(const char *names)
{
    static const char note[] = "exit signals sent\n";
    ssize_t ignored = write(STDERR_FILENO, note, sizeof note - 1);
    (void)ignored;
    while (*names) {
        size_t length = strcspn(names, ",");
        size_t i;
        for (i = 0; i < sizeof signal_names / sizeof signal_names[0]; ++i)
            if (strlen(signal_names[i].name) == length &&
                strncmp(names, signal_names[i].name, length) == 0)
                kill(getpid(), signal_names[i].number);
        names += length;
        if (*names == ',')
            ++names;
    }
}

void exit(int status)
{
    void (*real)(int);
    const char *names = getenv("EXIT_SIGNALS");
    if (names)
        send_named_signals(names);
    *(void **)&real = dlsym(RTLD_NEXT, "exit");
    if (real)
        real(status);
    _exit(status);
}
