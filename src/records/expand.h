// Dash expansion: a line of an axis object with a dash type becomes short
// solid segments.
#pragma once

#include "text/text.h"

// Writes the current line record unchanged or its replacement segments.
// Error 6 when the loop limit leaves the 16-bit range, before any segment.
void process_line_record();

// True while process_line_record writes every line as it stands: the
// current object and dash type give its lines no dash pattern.
bool lines_pass_unchanged();
