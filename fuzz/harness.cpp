// Console capture, fresh state per input, and the checks' helpers.
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "failure/failure.h"
#include "platform/console.h"
#include "platform/files.h"
#include "sjis/sjis.h"
#include "state/run.h"

namespace {

// Standard output becomes a file in memory, standard input reads nothing.
void capture_console_once()
{
    static bool done = false;
    if (done)
        return;
    // Descriptors 0 and 1 are replaced for the whole process, so this is done once and later calls
    // only reuse the capture file.
    done = true;
    int capture = memfd_create("console", 0);
    int nothing = open("/dev/null", O_RDONLY);
    if (capture < 0 || nothing < 0 || dup2(capture, STDOUT_FILENO) < 0 ||
        dup2(nothing, STDIN_FILENO) < 0) {
        std::perror("console capture");
        std::abort();
    }
    // The duplicates at descriptors 0 and 1 keep both files open.
    close(capture);
    close(nothing);
}

// An empty text is refused too, so "(ERR=)" does not count as a code.
bool all_digits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

void clear_console()
{
    capture_console_once();
    // Flushing comes first: text still buffered from the step before would otherwise land in the
    // emptied file later.
    platform::flush_console();
    // Truncating does not move the write position. Without the seek, the next output would start
    // at the old offset behind a gap of zero bytes.
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) {
        std::perror("console capture");
        std::abort();
    }
}

std::string console_output()
{
    platform::flush_console();
    std::string out;
    char buffer[4096];
    off_t at = 0;
    ssize_t n;
    // pread leaves the shared write position alone, so the output can be read repeatedly while
    // more is still being appended.
    while ((n = pread(STDOUT_FILENO, buffer, sizeof buffer, at)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

int reported_code()
{
    // CR LF, the text ending in "(ERR=n)", CR LF, then
    // "line=[No line number]  module=STRIPMOD at address XXXX:XXXX" CR LF.
    static constexpr std::string_view tail_start =
        ")\r\nline=[No line number]  module=STRIPMOD at address ";
    std::string out = console_output();
    std::size_t tail = out.rfind(tail_start);
    // The 11 bytes are the nine of XXXX:XXXX and the closing CR LF; any output behind the report
    // makes the result 0.
    if (tail == std::string::npos || out.size() != tail + tail_start.size() + 11)
        return 0;
    std::string_view location = std::string_view(out).substr(tail + tail_start.size());
    for (std::size_t i = 0; i < 9; ++i) {
        char c = location[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex)
            return 0;
    }
    if (location.substr(9) != "\r\n")
        return 0;
    std::size_t code_at = out.rfind("(ERR=", tail);
    if (code_at == std::string::npos)
        return 0;
    // The tail begins at the closing parenthesis, so "(ERR=62)" leaves just "62".
    std::string_view digits = std::string_view(out).substr(code_at + 5, tail - code_at - 5);
    std::size_t text_line = out.rfind("\r\n", code_at);
    // At most three digits keeps atoi in range. A reported code of 0 cannot be told from no
    // report.
    if (!all_digits(digits) || digits.size() > 3 || text_line == std::string::npos)
        return 0;
    return std::atoi(std::string(digits).c_str());
}

void start_input()
{
    clear_console();
    // The work file of the input before is closed by the assignment. The
    // output is never opened here: what is written stays in its buffer.
    run = Run{};
}

void property_failed(const char* what, const char* file, int line, std::string_view detail)
{
    // Standard error is not captured, so the message stays visible.
    std::fprintf(stderr, "\n%s:%d: property does not hold: %s\n", file, line, what);
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

std::vector<std::string_view> characters(std::string_view s)
{
    // The views point into s, which must outlive them. Their sizes add up to one less than
    // s.size() when a lead byte dangles; callers detect it that way.
    std::vector<std::string_view> result;
    for (std::size_t i = 0; i < s.size();) {
        if (is_lead_byte(static_cast<unsigned char>(s[i]))) {
            if (i + 1 == s.size())
                break;
            result.push_back(s.substr(i, 2));
            i += 2;
        } else {
            result.push_back(s.substr(i, 1));
            i += 1;
        }
    }
    return result;
}

std::string_view without_leading_blanks(std::string_view s)
{
    for (;;) {
        if (!s.empty() && s[0] == ' ')
            s.remove_prefix(1);
        else if (s.size() >= 2 && s[0] == '\x81' && s[1] == '\x40')
            s.remove_prefix(2);
        else
            return s;
    }
}

std::string shown(std::string_view bytes)
{
    std::string out = "\"";
    // Unsigned bytes keep 0x81 printing as \x81 and not sign-extended.
    for (unsigned char c : bytes.substr(0, 400)) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (bytes.size() > 400)
        out += "...";
    return out + "\"";
}

std::string_view without_trailing_blanks(std::string_view s)
{
    // Bytes 81 81 40 lose their last two here, although characters() pairs the first two.
    for (;;) {
        if (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        else if (s.size() >= 2 && s[s.size() - 2] == '\x81' && s.back() == '\x40')
            s.remove_suffix(2);
        else
            return s;
    }
}

void open_work_stream(std::string_view bytes)
{
    static int fd = -1;
    if (fd < 0)
        fd = memfd_create("work", 0);
    // Emptying the reused file first keeps a longer earlier input from leaving its end behind; a
    // short write counts as failure.
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::perror("work bytes");
        std::abort();
    }
    // Opening through the path gives the reader its own position, starting at 0, while fd stays
    // open for the next input.
    if (platform::open_input(run.work_file, "/proc/self/fd/" + std::to_string(fd))) {
        std::perror("open_input");
        std::abort();
    }
}
