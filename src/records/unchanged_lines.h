// Line records that pass through unchanged, taken a run at a time.
#pragma once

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

// The two ways copy_unchanged_lines finds the records, which take the same
// records: with the block scans of every machine, and with AVX2, which it
// takes where the machine has it (avx2_usable). Each may be called on its
// own where avx2_usable says so, to hold both to the same records.
namespace unchanged_lines_detail {
void copy_lines_plainly();
void copy_lines_with_avx2();
bool avx2_usable();
} // namespace unchanged_lines_detail
