// Reading records from the work file and writing lines to the output file.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "state/run.h"
#include "text/byte_scan.h"

// The longest record, in bytes.
constexpr std::size_t max_record_bytes = 32766;

namespace record_io_detail {

// The general reading of a record, for every record the short way below
// does not take.
void read_record_in_full(Where where);
// Error 61 for a full disk, or the device error of a failed write.
[[noreturn]] void raise_write_error(int number, Where where);

static_assert(platform::short_record_bytes == byte_scan::block_bytes &&
              platform::input_slack_bytes >= byte_scan::block_bytes);

// Appends text and CR LF to the output file as one record. block_readable:
// the 32 bytes at text's start may be read (a record of the read buffer,
// which has room behind its end).
inline void append_line(std::string_view text, bool block_readable, Where where)
{
    if (platform::SysError error = platform::append_record(run.output_file, text, block_readable))
        [[unlikely]] raise_write_error(error.number, where);
}

} // namespace record_io_detail

// Reads the next record into run.current_record: it ends at a CR that does not
// follow a LF (a LF right behind that CR is consumed); the input ends at the
// end of file or at the first 0x1A; NUL bytes are dropped. Error 62 when the
// input has ended, 5 when the record would exceed 32766 bytes. The record
// stays in the work file's buffer, and so do views of it, until the reader
// moves on to a new block of the file (in the next read_record or
// at_end_of_input): then it raises run.read_block_left, and the block left
// keeps its bytes until whoever views it has lowered the flag.
inline void read_record(Where where = Where::current())
{
    // Nearly every record is shorter than a block, lies whole in the
    // buffer and ends at a CR and a LF, with no other byte below 0x20 in
    // it: it stays where it is.
    platform::InputFile& file = run.work_file;
    if (!run.input_ended && file.pos < file.end) {
        const unsigned char* p = file.buffer.get() + file.pos;
        if (const std::uint32_t controls = byte_scan::control_bytes(p); controls != 0) {
            const auto at = static_cast<std::size_t>(std::countr_zero(controls));
            if (p[at] == 0x0D && p[at + 1] == 0x0A && file.pos + at + 1 < file.end) {
                run.current_record.lies_at(
                    std::string_view(reinterpret_cast<const char*>(p), at));
                file.pos += at + 2;
                return;
            }
        }
    }
    record_io_detail::read_record_in_full(where);
}

// The record read last, for every step that reads it; only the rules that
// rewrite a record take it as text (Record::rewritable).
inline const Record& current_record()
{
    return run.current_record;
}

// True when no further byte can be read. Consumes nothing.
bool input_has_ended(Where where);
inline bool at_end_of_input(Where where = Where::current())
{
    // Nearly always a byte lies ready in the buffer, and it is no 0x1A.
    const platform::InputFile& file = run.work_file;
    if (!run.input_ended && file.pos < file.end && file.buffer[file.pos] != 0x1A)
        return false;
    return input_has_ended(where);
}

// Writes text and CR LF to the output file through its buffer. Error 61 when
// the disk is full.
inline void write_record(std::string_view text, Where where = Where::current())
{
    record_io_detail::append_line(
        text, platform::lies_in_buffer(run.work_file, text.data(), text.size()), where);
}
inline void write_record(const Record& record, Where where = Where::current())
{
    record_io_detail::append_line(record.bytes(), record.in_read_buffer(), where);
}
// The same for a text of at most 32 bytes at the start of a block of 32
// bytes that may all be read, whatever its length.
inline void write_record_in_block(std::string_view text, Where where = Where::current())
{
    record_io_detail::append_line(text.substr(0, byte_scan::block_bytes), true, where);
}

// Records taken several at once, by a step that finds where they end
// itself (copy_unchanged_lines): what it may look at, and how it takes
// them, so that the reader stays the one that moves through the work file
// and places the current record.

// The bytes read into the work file's buffer and not yet taken: the
// records ahead, as far as the buffer holds them. A scan may read
// ahead_slack_bytes bytes past their end. Empty once the input has ended.
struct BytesAhead {
    const unsigned char* bytes;
    std::size_t size;
};
constexpr std::size_t ahead_slack_bytes = platform::input_slack_bytes;
inline BytesAhead bytes_ahead()
{
    const platform::InputFile& file = run.work_file;
    const unsigned char* at = file.buffer.get() + file.pos;
    if (file.pos >= file.end || run.input_ended)
        return {at, 0};
    return {at, file.end - file.pos};
}

// How many bytes of whole records, line ends included, may be taken at once:
// as many as the output buffer takes before it is written out.
inline std::size_t room_to_take()
{
    return platform::room_before_write(run.output_file);
}

// Takes the first count records ahead, each of which ends at a CR and a LF,
// as read_record would read them and write_record write them one by one:
// record k ends, behind its LF, ends[k] bytes into bytes_ahead(), and
// together they take at most room_to_take(). They are written to the
// output as they stand, and the last one becomes the current record.
inline void take_whole_records(const std::uint32_t* ends, std::size_t count)
{
    platform::InputFile& file = run.work_file;
    const auto* first = reinterpret_cast<const char*>(file.buffer.get() + file.pos);
    const std::size_t size = ends[count - 1];
    const std::size_t last_begin = count == 1 ? 0 : ends[count - 2];
    platform::append_records(run.output_file, std::string_view(first, size), ends, count);
    run.current_record.lies_at(std::string_view(first + last_begin, size - last_begin - 2));
    file.pos += size;
}

// The block of the work file the reader has left behind (see read_record):
// while reader_left_block(), its bytes stay as they were, and so do views
// of them, until release_left_block; the reader reads every further block
// in place of the one it is in meanwhile.
struct BlockLeft {
    const unsigned char* begin;
    const unsigned char* end;
};
inline bool reader_left_block()
{
    return run.read_block_left;
}
inline BlockLeft block_left()
{
    const unsigned char* left = run.work_file.spare.get();
    return {left, left + platform::input_buffer_bytes + platform::input_slack_bytes};
}
inline void release_left_block()
{
    run.read_block_left = false;
}
