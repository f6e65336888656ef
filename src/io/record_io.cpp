// Records in from the work file, lines out to the output file.
#include "io/record_io.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "failure/failure.h"
#include "failure/interrupt.h"
#include "failure/system_errors.h"

namespace {

constexpr unsigned char end_of_text = 0x1A;

// Bytes that need a decision while a record is collected.
struct SpecialBytes {
    bool table[256] = {};
    constexpr SpecialBytes()
    {
        table[0x00] = table[0x0A] = table[0x0D] = table[end_of_text] = true;
    }
};
constexpr SpecialBytes special{};

// Eight bytes, the first one lowest whatever the machine's byte order.
std::uint64_t load_word(const unsigned char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// Every byte that needs a decision is a control byte, below 0x20, and the
// text of a drawing has few others than its line ends: the scan takes
// eight bytes at a time and goes straight to the first control byte among
// them.
std::size_t skip_ordinary_bytes(const unsigned char* buffer, std::size_t i, std::size_t end)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    while (i + 8 <= end) {
        const std::uint64_t word = load_word(buffer + i);
        // The high bit of each byte below 0x20 is set by subtracting 0x20
        // from every byte; a borrow only runs upwards from such a byte, so
        // the lowest bit set marks the first of them.
        const std::uint64_t control = (word - 0x20 * ones) & ~word & highs;
        if (control == 0) {
            i += 8;
            continue;
        }
        i += static_cast<std::size_t>(std::countr_zero(control)) / 8;
        if (special.table[buffer[i]])
            return i;
        ++i;
    }
    while (i < end && !special.table[buffer[i]])
        ++i;
    return i;
}

void refill(const Where& where)
{
    // Asks the file layer only when the buffer is used up.
    if (run.work_file.pos < run.work_file.end || run.work_file.at_eof)
        return;
    // A record may be endless (NUL bytes are dropped and end nothing): an
    // interrupt is taken between two blocks of input as well. What has been
    // written so far is whole records; the record being read is not.
    check_interrupt();
    if (platform::SysError error = platform::fill(run.work_file))
        raise_system_error(SystemStep::read_or_write, error.number, where);
}

void append_to_record(const unsigned char* bytes, std::size_t n, const Where& where)
{
    if (run.current_record.size() + n > max_record_bytes)
        raise_error(ErrorCode::out_of_range, where);
    run.current_record.append(reinterpret_cast<const char*>(bytes), n);
}

} // namespace

bool at_end_of_input(Where where)
{
    if (run.input_ended)
        return true;
    refill(where);
    if (run.work_file.at_eof || run.work_file.buffer[run.work_file.pos] == end_of_text)
        run.input_ended = true;
    return run.input_ended;
}

void read_record(Where where)
{
    if (at_end_of_input(where))
        raise_error(ErrorCode::end_of_file, where);
    // Nearly every record lies whole in the buffer and ends at a CR and a
    // LF, with nothing to decide on the way.
    {
        const unsigned char* buffer = run.work_file.buffer.get();
        const std::size_t start = run.work_file.pos;
        const std::size_t i = skip_ordinary_bytes(buffer, start, run.work_file.end);
        if (i + 1 < run.work_file.end && buffer[i] == 0x0D && buffer[i + 1] == 0x0A &&
            i - start <= max_record_bytes) {
            run.current_record.assign(reinterpret_cast<const char*>(buffer + start), i - start);
            run.work_file.pos = i + 2;
            return;
        }
    }
    run.current_record.clear();
    // A CR directly behind a LF, or behind a run of them, belongs to the
    // record; any other CR ends it.
    bool behind_line_feed = false;
    for (;;) {
        refill(where);
        if (run.work_file.at_eof) {
            run.input_ended = true;
            return;
        }
        const unsigned char* buffer = run.work_file.buffer.get();
        const std::size_t from = run.work_file.pos;
        const std::size_t i = skip_ordinary_bytes(buffer, from, run.work_file.end);
        if (i > from) {
            append_to_record(buffer + from, i - from, where);
            behind_line_feed = false;
        }
        run.work_file.pos = i;
        if (i == run.work_file.end)
            continue;
        unsigned char b = buffer[i];
        if (b == end_of_text) {
            run.input_ended = true;
            return;
        }
        run.work_file.pos = i + 1;
        if (b == 0x00)
            continue;
        if (b == 0x0A || (b == 0x0D && behind_line_feed)) {
            append_to_record(&b, 1, where);
            behind_line_feed = b == 0x0A;
            continue;
        }
        // A CR ends the record; a LF right behind it goes with it.
        refill(where);
        if (!run.work_file.at_eof && run.work_file.buffer[run.work_file.pos] == 0x0A)
            ++run.work_file.pos;
        return;
    }
}

void write_record(std::string_view text, Where where)
{
    std::string& buffer = run.output_file.buffer;
    const std::size_t used = buffer.size();
    // Grows only while nothing is written out (no file open); with a file
    // the buffer is flushed long before its reserve is used up.
    buffer.resize(used + text.size() + 2);
    char* out = buffer.data() + used;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\r';
    out[text.size() + 1] = '\n';
    if (run.output_file.fd < 0)
        return;
    // A failed write keeps the records that reached the file whole.
    run.output_file.record_ends.push_back(static_cast<std::uint32_t>(buffer.size()));
    if (buffer.size() >= platform::file_buffer_bytes) {
        if (platform::SysError error = platform::flush(run.output_file))
            raise_system_error(SystemStep::read_or_write, error.number, where);
    }
}
