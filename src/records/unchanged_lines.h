// Line records that pass through unchanged, taken a run at a time.
#pragma once

#include "io/record_io.h"
#include "records/expand.h"
#include "text/byte_scan.h"

// Takes the line records that follow in the work file's buffer, as long as
// each one is what read_record, split_record and dispatch_record would
// take record by record without a decision: a short line record of digit
// fields that cannot fail, lying whole in the buffer and ending at a CR and
// a LF, while the current object's lines have no dash pattern. They are
// copied to the output as they stand, and the tables, the current record
// and the reader are left as those steps leave them after the last one.
// It stops short of any other record, of the end of the buffer, of a
// record that would fill the output buffer, and of a keyboard or signal
// request, so that every check, refill, write and error comes where the
// steps make it. Takes nothing when the reader has just left a block.
void copy_unchanged_lines();

// The two halves of copy_unchanged_lines, for the tests that hold each way
// of finding the records to the steps: whether a run may begin behind the
// current record, and the run, where one may begin, found with a form of
// the line scan of one's choosing: AVX2 (where the machine has it, see
// byte_scan::line_scan_form) or the build's own (byte_scan::built_form, for
// any other form). copy_unchanged_lines takes the form line_scan_form()
// names; each takes the same records.
namespace unchanged_lines_detail {

// A line record is next in the read buffer, the reader has not just left a
// block (splitting must first keep the texts of entries that view the
// block left), and the lines pass unchanged. Looked at before anything
// else, since most records that are no line are followed by one that is no
// line either, or by a single line.
[[gnu::always_inline]] inline bool run_may_begin()
{
    const BytesAhead ahead = bytes_ahead();
    return ahead.size != 0 && ahead.bytes[0] == 'L' && !reader_left_block() &&
           lines_pass_unchanged();
}

void copy_lines_with(byte_scan::Form form);

} // namespace unchanged_lines_detail
