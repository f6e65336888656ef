// The dash expansion of one line by the rules, a segment at a time.
#include "records/expand_rules.h"

#include <algorithm>
#include <vector>

#include "text/number_rules.h"

namespace {

bool fits_16_bits(int n)
{
    return n >= -32768 && n <= 32767;
}

// The cast to Int16 loses nothing: the bounds of the line are Int16 already, and every sum is
// checked before it gets here.
void append_coordinate(std::string& written, int n)
{
    // A blank in front of a number that is not negative.
    const Text text = format_int(static_cast<Int16>(n));
    std::string_view digits = text;
    if (digits.starts_with(' '))
        digits.remove_prefix(1);
    written += digits;
    written += ',';
}

} // namespace

std::optional<ErrorCode> expand_by_rules(bool y_run, int dash_type, Int16 x1, Int16 y1,
                                         Int16 x2, Int16 y2, std::string& written)
{
    struct Piece {
        int from, to;
    };
    // Any type but 1 and 2 takes the period and pieces of type 3, while the closing segment tests
    // for 3 itself, so callers must pass 1 to 3.
    const int period = dash_type == 1 ? 100 : dash_type == 2 ? 150 : 300;
    const std::vector<Piece> pieces = dash_type == 1   ? std::vector<Piece>{{0, 30}}
                                      : dash_type == 2 ? std::vector<Piece>{{0, 100}}
                                                       : std::vector<Piece>{{0, 150}, {200, 250}};
    const int start = y_run ? std::min(y1, y2) : std::min(x1, x2);
    const int end = y_run ? std::max(y1, y2) : std::max(x1, x2);
    const int cross_low = y_run ? std::min(x1, x2) : std::min(y1, y2);
    const int cross_high = y_run ? std::max(x1, x2) : std::max(y1, y2);
    auto append_segment = [&](int from, int to) {
        written += "L,4,";
        if (y_run) {
            append_coordinate(written, cross_low);
            append_coordinate(written, from);
            append_coordinate(written, cross_high);
            append_coordinate(written, to);
        } else {
            append_coordinate(written, from);
            append_coordinate(written, cross_low);
            append_coordinate(written, to);
            append_coordinate(written, cross_high);
        }
        written += "\r\n";
    };
    // Only a low end can fail here: end -32700 with period 100 gives -32800, and written is left
    // untouched.
    const int limit = end - period;
    if (!fits_16_bits(limit))
        return ErrorCode::overflow;
    int p = start;
    // Whole periods only: for type 1 from 0 to 250 the limit is 150, so p = 0 and 100 write 0 to
    // 30 and 100 to 130, and the rest from 200 gets nothing.
    while (p <= limit) {
        for (const Piece& piece : pieces) {
            if (!fits_16_bits(p + piece.from) || !fits_16_bits(p + piece.to))
                return ErrorCode::overflow;
            append_segment(p + piece.from, p + piece.to);
        }
        if (!fits_16_bits(p + period))
            return ErrorCode::overflow;
        p += period;
    }
    // p is now the first position behind the whole periods. From 0 to 700 that is 600, closing
    // with 600 to 700; a line shorter than 300 becomes one solid segment, and a run of exactly 600
    // closes with 600 to 600.
    if (dash_type == 3)
        append_segment(p, end);
    return std::nullopt;
}
