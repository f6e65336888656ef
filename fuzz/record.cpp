// Fuzz target: records through split_record, dispatch_record and the dash
// expansion, with the state that crosses records.
//
// Input: one byte of starting state (object name, dash type, "/C"), then
// records separated by CR LF. Each record is checked on its own:
// - splitting never changes the record, and the tables are as splitting by
//   the rules (records/split_rules.h) leaves them;
// - a failure is one that the step may raise, and nothing of the failing
//   record reaches the output;
// - a rewritten record keeps its number of characters and differs only by
//   characters set to "0"; records that no rule rewrites are copied exactly;
// - the segments of an expanded line lie inside the line's bounding box, span
//   its whole cross range, run from the smaller coordinate to the larger, and
//   follow each other along the run; they are, byte for byte, the expansion
//   by the rules (records/expand_rules.h).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/record_io.h"
#include "harness.h"
#include "records/dispatch.h"
#include "records/expand_rules.h"
#include "records/split.h"
#include "records/split_rules.h"
#include "text/number.h"

namespace {

const char* const starting_names[] = {
    "", "Scale(X)", "Scale(Y)", "Scale(U)", "Scale(R)", "Scale(Z)", "Frame", "scale(X)",
};
const Int16 starting_dash_types[] = {0, 1, 2, 3, 0, 1, 4, -1};

// Splitting: returns the code it ended with. Splitting never changes the
// record, and both tables are then as splitting by the rules leaves them,
// from the tables as they were before, the code included.
int check_split(const std::string& record)
{
    TablesByRules expected;
    for (std::size_t e = 0; e < table_entries; ++e) {
        expected.fields[e] = run.field_table[e];
        expected.values[e] = run.value_table[e];
    }
    const std::optional<ErrorCode> failure = split_by_rules(record, expected);
    const int expected_code = failure ? static_cast<int>(*failure) : 0;
    int code = ending_code([] { split_record(); });
    REQUIRE_BECAUSE(run.current_record == record, shown(record));
    REQUIRE_BECAUSE(code == expected_code, shown(record) + ": code " + std::to_string(code) +
                                               " instead of " + std::to_string(expected_code));
    for (std::size_t e = 0; e < table_entries; ++e) {
        REQUIRE_BECAUSE(run.field_table[e] == expected.fields[e],
                        shown(record) + " field " + std::to_string(e));
        REQUIRE_BECAUSE(run.value_table[e] == expected.values[e],
                        shown(record) + " value " + std::to_string(e));
    }
    return code;
}

// A written line that keeps the record's characters, some of them set to "0".
void check_rewrite(const std::string& record, const std::string& written)
{
    REQUIRE_BECAUSE(written.size() >= 2 && written.substr(written.size() - 2) == "\r\n",
                    shown(written));
    std::string line = written.substr(0, written.size() - 2);
    std::vector<std::string_view> before = characters(record);
    std::vector<std::string_view> after = characters(line);
    REQUIRE_BECAUSE(before.size() == after.size(), shown(record) + " -> " + shown(line));
    for (std::size_t i = 0; i < before.size(); ++i)
        REQUIRE_BECAUSE(before[i] == after[i] || after[i] == "0",
                        shown(record) + " -> " + shown(line));
    // A rewrite only drops what was never a character: a lead byte at the end.
    REQUIRE_BECAUSE(line.size() <= record.size(), shown(record) + " -> " + shown(line));
}

bool plain_decimal(std::string_view s, int& value)
{
    bool negative = !s.empty() && s[0] == '-';
    std::string_view digits = negative ? s.substr(1) : s;
    if (digits.empty() || digits.size() > 5 || (digits.size() > 1 && digits[0] == '0'))
        return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    value = negative ? -n : n;
    return !(negative && n == 0) && value >= -32768 && value <= 32767;
}

struct Segment {
    int x1, y1, x2, y2;
};

std::vector<Segment> segments_of(const std::string& written)
{
    std::vector<Segment> segments;
    std::size_t at = 0;
    while (at < written.size()) {
        std::size_t end = written.find("\r\n", at);
        REQUIRE_BECAUSE(end != std::string::npos, shown(written));
        std::string_view line = std::string_view(written).substr(at, end - at);
        REQUIRE_BECAUSE(line.size() <= 32 && line.substr(0, 4) == "L,4,", shown(line));
        int v[4];
        std::string_view rest = line.substr(4);
        for (int& n : v) {
            std::size_t comma = rest.find(',');
            REQUIRE_BECAUSE(comma != std::string_view::npos &&
                                plain_decimal(rest.substr(0, comma), n),
                            shown(line));
            rest.remove_prefix(comma + 1);
        }
        REQUIRE_BECAUSE(rest.empty(), shown(line));
        segments.push_back({v[0], v[1], v[2], v[3]});
        at = end + 2;
    }
    return segments;
}

void check_expansion(const std::string& written, bool y_run, int dash)
{
    int x_low = std::min(run.value_table[2], run.value_table[4]);
    int x_high = std::max(run.value_table[2], run.value_table[4]);
    int y_low = std::min(run.value_table[3], run.value_table[5]);
    int y_high = std::max(run.value_table[3], run.value_table[5]);
    int start = y_run ? y_low : x_low;
    int end = y_run ? y_high : x_high;
    const int period = dash == 1 ? 100 : dash == 2 ? 150 : 300;
    const int periods = end - start >= period ? (end - start - period) / period + 1 : 0;
    std::vector<Segment> segments = segments_of(written);
    std::string detail = shown(run.current_record) + " dash " + std::to_string(dash);
    REQUIRE_BECAUSE(segments.size() ==
                        static_cast<std::size_t>(dash == 3 ? 2 * periods + 1 : periods),
                    detail);
    int reached = start;
    for (const Segment& s : segments) {
        int from = y_run ? s.y1 : s.x1;
        int to = y_run ? s.y2 : s.x2;
        // The whole cross range, the run inside the line, smaller first.
        if (y_run)
            REQUIRE_BECAUSE(s.x1 == x_low && s.x2 == x_high, detail);
        else
            REQUIRE_BECAUSE(s.y1 == y_low && s.y2 == y_high, detail);
        REQUIRE_BECAUSE(reached <= from && from <= to && to <= end, detail);
        reached = to;
    }
    std::string by_rules;
    REQUIRE_BECAUSE(!expand_by_rules(y_run, dash, run.value_table[2], run.value_table[3],
                                     run.value_table[4], run.value_table[5], by_rules) &&
                        written == by_rules,
                    detail + " not as by the rules");
}

bool contains_scale(std::string_view name)
{
    return name.find("Scale") != std::string_view::npos;
}

// Dispatch: returns the code it ended with.
int check_dispatch(const std::string& record)
{
    const std::string letter(run.field_table[0]);
    const std::string name_before = run.object_name;
    const Int16 value_two = run.value_table[2];
    run.output_file.buffer.clear();
    clear_console();
    int code = ending_code([] { dispatch_record(); });
    const std::string written(run.output_file.buffer);
    const std::string console = console_output();
    const std::string copied = record + "\r\n";
    bool switch_on = run.zeroing_switch_flag == 1;

    if (letter == "L") {
        bool y_run = name_before == "Scale(X)" || name_before == "Scale(U)";
        bool x_run = name_before == "Scale(Y)" || name_before == "Scale(R)";
        if ((x_run || y_run) && run.dash_type >= 1 && run.dash_type <= 3) {
            REQUIRE_BECAUSE(code == 0 || code == 6, shown(record));
            std::string by_rules;
            if (code == 6)
                REQUIRE_BECAUSE(written.empty() &&
                                    expand_by_rules(y_run, run.dash_type, run.value_table[2],
                                                    run.value_table[3], run.value_table[4],
                                                    run.value_table[5], by_rules),
                                shown(record));
            else
                check_expansion(written, y_run, run.dash_type);
        } else {
            REQUIRE_BECAUSE(code == 0 && written == copied, shown(record));
        }
        return code;
    }
    if (letter == "%") {
        REQUIRE_BECAUSE(code == 0 && written == copied, shown(record));
        REQUIRE_BECAUSE(run.object_name == run.field_table[2], shown(record));
        REQUIRE_BECAUSE(console == run.object_name + "\r\n", shown(record));
        return code;
    }
    REQUIRE_BECAUSE(run.object_name == name_before, shown(record));
    if (letter == "A" || letter == "O" || letter == "F") {
        REQUIRE_BECAUSE(code == 0 || code == 5, shown(record));
        if (code == 5) {
            REQUIRE_BECAUSE(written.empty(), shown(record));
            return code;
        }
        check_rewrite(record, written);
        bool untouched = letter == "A" ? !switch_on && !(contains_scale(name_before) && value_two != 0)
                                       : !switch_on;
        if (untouched)
            REQUIRE_BECAUSE(written == copied, shown(record));
        if (letter == "A")
            REQUIRE_BECAUSE(run.dash_type == value_two, shown(record));
        return code;
    }
    REQUIRE_BECAUSE(code == 0 && written == copied, shown(record));
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_input();
    if (size == 0)
        return 0;
    std::uint8_t state = data[0];
    run.object_name = starting_names[state & 7];
    run.dash_type = starting_dash_types[(state >> 3) & 7];
    run.zeroing_switch_flag = (state & 0x40) ? 1 : 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (;;) {
        std::size_t end = rest.find("\r\n");
        std::string record(rest.substr(0, end));
        run.current_record = record;
        if (check_split(record) != 0 || check_dispatch(record) != 0)
            return 0;
        if (end == std::string_view::npos)
            return 0;
        rest.remove_prefix(end + 2);
    }
}
