// One segment record, its coordinates written as the dash expansion writes
// them.
#include "records/write_segment.h"

#include <algorithm>
#include <string_view>

#include "failure/interrupt.h"
#include "io/record_io.h"
#include "records/segment_text.h"

void write_segment(Int16 x1, Int16 y1, Int16 x2, Int16 y2)
{
    // "L,4," and each coordinate as format_int writes it with its leading
    // blank trimmed, which is its plain decimal text, and a comma: at most
    // 4 + 4 * 7 bytes, a block, far below the longest text, so the joins
    // cannot fail.
    segment_text::SegmentBuffer record;
    char* end = std::copy_n("L,4,", 4, record.data());
    for (Int16 n : {x1, y1, x2, y2})
        end = segment_text::put_decimal_and_comma(end, n);
    check_interrupt();
    write_record_in_block(
        std::string_view(record.data(), static_cast<std::size_t>(end - record.data())));
}
