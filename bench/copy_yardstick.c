/* The yardstick of bench/run: the least work that converting a drawing in
 * place can cost. It takes the same file steps as striper, with the same
 * durability, and does no conversion at all:
 *
 *   rename NAME.GRA to NAME.$$$ (never over an existing entry), open it,
 *   create NAME.GRA (O_EXCL, the work file's permission bits), read the
 *   work file in large blocks, find every record end (CR or LF) with SSE2
 *   where the machine has it, write the bytes unchanged, send the written
 *   bytes on to the disk every 8 MiB (sync_file_range), fsync the new
 *   file, fsync its directory, unlink the work file.
 *
 *     copy_yardstick NAME        (NAME without .GRA, as striper takes it)
 *
 * Prints the number of record ends found, so that the scan is not taken
 * away by the compiler and can be checked against the drawing. Any failed
 * step ends the program with status 1 and the call's name.
 *
 * Built by bench/run with cc -O2; it is no part of the tool.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum { block_bytes = 1 << 20 };
static const uint64_t writeback_step = 8u << 20;

static void fail(const char *call)
{
    fprintf(stderr, "copy_yardstick: %s: %s\n", call, strerror(errno));
    exit(1);
}

/* Record ends (CR or LF bytes) in n bytes at p. */
static uint64_t count_record_ends(const unsigned char *p, size_t n)
{
    uint64_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 32 <= n; i += 32) {
        const __m128i a = _mm_loadu_si128((const __m128i *)(p + i));
        const __m128i b = _mm_loadu_si128((const __m128i *)(p + i + 16));
        const unsigned ma = (unsigned)_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf)));
        const unsigned mb = (unsigned)_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
        count += (uint64_t)__builtin_popcount(ma | (mb << 16));
    }
#endif
    for (; i < n; ++i)
        count += p[i] == '\r' || p[i] == '\n';
    return count;
}

static void write_all(int fd, const unsigned char *p, size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            fail("write");
        p += done;
        n -= (size_t)done;
    }
}

static int rename_no_replace(const char *from, const char *to)
{
#ifdef SYS_renameat2
    if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */) == 0)
        return 0;
    if (errno != ENOSYS && errno != EINVAL)
        return -1;
#endif
    if (link(from, to) != 0)
        return -1;
    return unlink(from);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: copy_yardstick NAME   (converts NAME.GRA in place, unchanged)\n");
        return 2;
    }
    size_t length = strlen(argv[1]);
    char *input = malloc(length + 5), *work = malloc(length + 5);
    if (!input || !work)
        fail("malloc");
    memcpy(input, argv[1], length);
    memcpy(input + length, ".GRA", 5);
    memcpy(work, argv[1], length);
    memcpy(work + length, ".$$$", 5);

    if (rename_no_replace(input, work) != 0)
        fail("rename");
    int in = open(work, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("open");
    struct stat st;
    if (fstat(in, &st) != 0)
        fail("fstat");
    const mode_t mode = st.st_mode & 07777;
    int out = open(input, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0)
        fail("open");
    if (fchmod(out, mode) != 0)
        fail("fchmod");

    unsigned char *block = malloc(block_bytes);
    if (!block)
        fail("malloc");
    uint64_t records = 0, written = 0, in_flight = 0;
    for (;;) {
        ssize_t n = read(in, block, block_bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("read");
        if (n == 0)
            break;
        records += count_record_ends(block, (size_t)n);
        write_all(out, block, (size_t)n);
        written += (uint64_t)n;
#ifdef SYNC_FILE_RANGE_WRITE
        if (written - in_flight >= writeback_step) {
            sync_file_range(out, (off_t)in_flight, (off_t)(written - in_flight),
                            SYNC_FILE_RANGE_WRITE);
            in_flight = written;
        }
#endif
    }
    if (fsync(out) != 0)
        fail("fsync");
    if (close(out) != 0)
        fail("close");
    close(in);

    /* The directory of NAME: everything up to its last slash. */
    const char *slash = strrchr(input, '/');
    char *directory = slash ? strndup(input, (size_t)(slash - input + 1)) : strdup(".");
    int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        fail("open");
    if (fsync(dir) != 0)
        fail("fsync");
    close(dir);
    if (unlink(work) != 0)
        fail("unlink");
    printf("%llu record ends\n", (unsigned long long)records);
    return 0;
}
