// Record dispatch by record letter, and the in-place rewriting of "A", "O"
// and "F" records.
#pragma once

#include "text/text.h"

// Set by "%" records.
extern Text object_name;
// Value 2 of the latest "A" record, taken before it is rewritten.
extern Int16 dash_type;
// 1 when "/C" was given.
extern Int16 zeroing_switch_flag;

// Writes the current record (rewritten where a rule says so) or hands a
// line record to process_line_record.
void dispatch_record();
