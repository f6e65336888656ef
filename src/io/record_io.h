// Reading records from the work file and writing lines to the output file.
#pragma once

#include <string>
#include <string_view>

#include "state/run.h"

// The longest record, in bytes.
constexpr std::size_t max_record_bytes = 32766;

// Reads the next record into run.current_record: it ends at a CR that does not
// follow a LF (a LF right behind that CR is consumed); the input ends at the
// end of file or at the first 0x1A; NUL bytes are dropped. Error 62 when the
// input has ended, 5 when the record would exceed 32766 bytes. The record
// stays in the work file's buffer until the buffer is refilled (by the next
// read_record or at_end_of_input); entries of the field table that still
// view the buffer then get texts of their own.
void read_record(Where where = Where::current());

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
void write_record(std::string_view text, Where where = Where::current());
