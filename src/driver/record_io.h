// Reading records from the work file and writing lines to the output file.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "text/text.h"

// The longest record, in bytes.
constexpr std::size_t max_record_bytes = 32766;

// The record that read_record read last, without its line end.
extern Text current_record;

extern platform::InputFile work_file;
extern platform::OutputFile output_file;

// Reads the next record into current_record: it ends at a CR that does not
// follow a LF (a LF right behind that CR is consumed); the input ends at the
// end of file or at the first 0x1A; NUL bytes are dropped. Error 62 when the
// input has ended, 5 when the record would exceed 32766 bytes.
void read_record(Where where = Where::current());

// True when no further byte can be read. Consumes nothing.
bool at_end_of_input(Where where = Where::current());

// Writes text and CR LF to the output file through its buffer. Error 61 when
// the disk is full.
void write_record(std::string_view text, Where where = Where::current());

// Maps an errno of a read or write of the two files to its error code.
[[noreturn]] void raise_file_error(int number, Where where);
