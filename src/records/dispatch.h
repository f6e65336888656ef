// Record dispatch by record letter, and the in-place rewriting of "A", "O"
// and "F" records.
#pragma once

// Writes the current record (rewritten where a rule says so) or hands a
// line record to process_line_record; "%" records set run.object_name and
// "A" records run.dash_type.
void dispatch_record();
