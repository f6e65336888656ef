// The dash expansion of one line told plainly, a segment at a time with
// 16-bit sums and the coordinates as format_int writes them (without the
// blank in front of a number that is not negative): what the expansion in
// expand.cpp must write, byte for byte, and the code it must end the run
// with.
//
// - The run coordinate is y for a y-run (the X and U axes), else x; the
//   line's run goes from start, the smaller of its two run coordinates, to
//   end, the larger; its cross range from the smaller cross coordinate to
//   the larger.
// - Dash type 1 has period 100 and the segment 0 to 30 of each period;
//   type 2 period 150 and 0 to 100; type 3 period 300, 0 to 150 and 200 to
//   250, and after the last whole period a closing segment to end.
// - limit = end - period; outside 16 bits it ends the expansion with error
//   6 before anything is written. Then for p = start, start + period, ...
//   while p <= limit, each segment of the period runs from p + from to
//   p + to; every sum outside 16 bits ends it with error 6.
// - A segment is "L,4,x1,y1,x2,y2," and CR LF, each coordinate as
//   format_int writes it without that blank; its cross
//   coordinates are the cross range, the smaller first.
#pragma once

#include <optional>
#include <string>

#include "failure/failure.h"
#include "text/text.h"

// Appends the segments of the line to written, for dash type 1 to 3; the
// code the expansion ends with, if it fails.
std::optional<ErrorCode> expand_by_rules(bool y_run, int dash_type, Int16 x1, Int16 y1,
                                         Int16 x2, Int16 y2, std::string& written);
