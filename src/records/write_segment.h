// One segment record, for the tests of the dash expansion's coordinate
// writing: the expansion writes its segments in batches of its own.
#pragma once

#include "text/text.h"

// Writes "L,4,x1,y1,x2,y2," as one record, each coordinate as the
// expansion writes it, after an interrupt check.
void write_segment(Int16 x1, Int16 y1, Int16 x2, Int16 y2);
