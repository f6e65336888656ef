/* A library put in front of the C library with LD_PRELOAD that refuses
 * memory of chosen sizes, so that the tests can make memory run out at a
 * chosen moment of a run. MEMORY_SHIM="LOW-HIGH" makes every request for
 * LOW to HIGH - 1 bytes fail with ENOMEM; without it every request goes
 * through.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *old, size_t size);

static int refused(size_t size)
{
    static int read_plan = 0;
    static size_t low = 0, high = 0;
    if (!read_plan) {
        const char *plan = getenv("MEMORY_SHIM");
        char *dash = NULL;
        read_plan = 1;
        if (plan) {
            low = strtoul(plan, &dash, 10);
            high = dash && *dash == '-' ? strtoul(dash + 1, NULL, 10) : 0;
        }
    }
    if (size >= low && size < high) {
        errno = ENOMEM;
        return 1;
    }
    return 0;
}

void *malloc(size_t size)
{
    return refused(size) ? NULL : __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    return refused(count * size) ? NULL : __libc_calloc(count, size);
}

void *realloc(void *old, size_t size)
{
    return refused(size) ? NULL : __libc_realloc(old, size);
}
