// Records in from the work file, lines out to the output file.
#include "io/record_io.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "failure/failure.h"
#include "failure/interrupt.h"
#include "failure/system_errors.h"
#include "platform/console.h"
#include "text/byte_scan.h"

namespace {

constexpr unsigned char end_of_text = 0x1A;

// Offset of the first NUL, LF, CR or 0x1A from i on, or end when there is
// none before it. The buffer has room behind its end for whole blocks. The
// scan stops at every byte below 0x20, which a drawing has few of besides
// its line ends, and goes on past the others.
inline std::size_t skip_ordinary_bytes(const unsigned char* buffer, std::size_t i,
                                       std::size_t end)
{
    for (; i < end; i += byte_scan::block_bytes) {
        for (std::uint32_t found = byte_scan::control_bytes(buffer + i); found != 0;
             found &= found - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(found));
            const unsigned char b = buffer[at];
            if (b == 0x0D || b == 0x0A || b == 0x00 || b == end_of_text)
                return std::min(end, at);
        }
    }
    return end;
}

// Offset of the first byte that is no NUL from i on, or end when there is
// none before it: a run of NUL bytes is passed a block at a time. The
// buffer has room behind its end for whole blocks.
inline std::size_t skip_nul_bytes(const unsigned char* buffer, std::size_t i, std::size_t end)
{
    for (; i < end; i += byte_scan::block_bytes) {
        if (const std::uint32_t others = ~byte_scan::nul_bytes(buffer + i); others != 0)
            return std::min(end, i + static_cast<std::size_t>(std::countr_zero(others)));
    }
    return end;
}

// Reads on when the buffer is used up, carrying the bytes from carry_from
// on (a record begun) to the start of the buffer read into. Views of the
// bytes read so far end here: the block left is kept whole, and
// run.read_block_left raised, unless a block left before is still viewed;
// then nothing views the block being left (views of it are made only
// after the flag is lowered), and the read goes in its place.
void refill(std::size_t carry_from, const Where& where)
{
    platform::InputFile& file = run.work_file;
    if (file.pos < file.end || file.at_eof)
        return;
    // A record may be endless (NUL bytes are dropped and end nothing): an
    // interrupt is taken between two blocks of input as well. What has been
    // written so far is whole records; the record being read is not.
    check_interrupt();
    const bool keep_block = !run.read_block_left;
    platform::flush_console(); // the lines of the block read so far
    if (platform::SysError error = platform::fill(file, carry_from, keep_block))
        raise_system_error(SystemStep::read_or_write, error.number, where);
    run.read_block_left = true;
}

} // namespace

bool input_has_ended(Where where)
{
    if (run.input_ended)
        return true;
    refill(run.work_file.end, where);
    if (run.work_file.at_eof || run.work_file.buffer[run.work_file.pos] == end_of_text)
        run.input_ended = true;
    return run.input_ended;
}

void record_io_detail::read_record_in_full(Where where)
{
    if (at_end_of_input(where))
        raise_error(ErrorCode::end_of_file, where);
    platform::InputFile& file = run.work_file;
    // A longer record that lies whole in the buffer and ends at a CR and a
    // LF, with nothing to decide on the way, stays where it is as well.
    {
        const unsigned char* buffer = file.buffer.get();
        const std::size_t start = file.pos;
        const std::size_t i = skip_ordinary_bytes(buffer, start, file.end);
        if (i + 1 < file.end && buffer[i] == 0x0D && buffer[i + 1] == 0x0A &&
            i - start <= max_record_bytes) {
            run.current_record.lies_at(
                std::string_view(reinterpret_cast<const char*>(buffer + start), i - start));
            file.pos = i + 2;
            return;
        }
    }
    // Otherwise the record is put together in place, from `begin` to
    // `made`: NUL bytes are squeezed out, and a record that runs past the
    // buffer's end is carried to its start when the buffer is refilled.
    std::size_t begin = file.pos;
    std::size_t made = begin;
    auto take = [&](std::size_t from, std::size_t n) {
        if (made - begin + n > max_record_bytes)
            raise_error(ErrorCode::out_of_range, where);
        if (made != from)
            std::memmove(file.buffer.get() + made, file.buffer.get() + from, n);
        made += n;
    };
    auto read_on = [&] {
        const std::size_t carried = made - begin;
        file.end = made;
        file.pos = made;
        refill(begin, where);
        begin = 0;
        made = carried;
    };
    auto finish = [&] {
        run.current_record.lies_at(std::string_view(
            reinterpret_cast<const char*>(file.buffer.get() + begin), made - begin));
    };
    // A CR directly behind a LF, or behind a run of them, belongs to the
    // record; any other CR ends it.
    bool behind_line_feed = false;
    for (;;) {
        if (file.pos == file.end) {
            read_on();
            if (file.at_eof) {
                run.input_ended = true;
                finish();
                return;
            }
        }
        const unsigned char* buffer = file.buffer.get();
        const std::size_t from = file.pos;
        const std::size_t i = skip_ordinary_bytes(buffer, from, file.end);
        if (i > from) {
            take(from, i - from);
            behind_line_feed = false;
        }
        file.pos = i;
        if (i == file.end)
            continue;
        const unsigned char b = buffer[i];
        if (b == end_of_text) {
            run.input_ended = true;
            finish();
            return;
        }
        file.pos = i + 1;
        if (b == 0x00) {
            file.pos = skip_nul_bytes(buffer, i + 1, file.end);
            continue;
        }
        if (b == 0x0A || (b == 0x0D && behind_line_feed)) {
            take(i, 1);
            behind_line_feed = b == 0x0A;
            continue;
        }
        // A CR ends the record; a LF right behind it goes with it.
        if (file.pos == file.end)
            read_on();
        if (!file.at_eof && file.buffer[file.pos] == 0x0A)
            ++file.pos;
        finish();
        return;
    }
}

void record_io_detail::raise_write_error(int number, Where where)
{
    raise_system_error(SystemStep::read_or_write, number, where);
}
