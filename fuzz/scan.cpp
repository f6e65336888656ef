// Fuzz target: the block scans against a plain reading of the same bytes,
// a byte at a time.
//
// First the scans themselves: at every offset of the input, the bits that
// the SSE2 form and the word form find (control bytes, line ends, commas,
// non-ASCII bytes, digits) are those of text/byte_kinds.h. Then the whole
// way a record takes: the input is the work file, read with read_record and
// split with split_record where the records lie in the read buffer, and
// after every record the field table, the value table and the code the step
// ended with are those of the definitions: records cut by the line rules
// (text/line_rules.h), fields split by the rules (records/split_rules.h).
// Entries a record leaves alone keep the texts of the record that set them,
// across refills of the buffer. Then the stream is converted twice, record by
// record (read_record, split_record, dispatch_record) and as the conversion
// pass converts it, with runs of unchanged lines taken at once behind the
// records, in each way copy_unchanged_lines can find them: all end the same way, with the same
// output, tables, object name, dash type and current record. The first
// input byte may put filler records in front, so that the records of the
// input lie across the end of the reader's 64 KiB buffer, and may switch
// "/C" on.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "io/record_io.h"
#include "records/dispatch.h"
#include "records/split.h"
#include "records/split_rules.h"
#include "records/unchanged_lines.h"
#include "text/byte_kinds.h"
#include "text/byte_scan.h"
#include "text/line_rules.h"
#include "text/number.h"

namespace {

constexpr std::size_t buffer_bytes = 64 * 1024;
constexpr std::size_t longest_record = 32766;

// --- The scans ---------------------------------------------------------------

// Every mask of both forms at every offset of the input is the one the
// bytes give, told one at a time. The masks of the bytes are slid along the
// input a byte at a time, each byte's kinds told once: telling all 32 bytes
// of a block again at every offset made this the largest cost of an input.
void check_blocks(const std::vector<unsigned char>& bytes, std::size_t size)
{
    namespace by = byte_scan::bytewise;
    auto same = [](const byte_scan::FieldBytes& a, const byte_scan::FieldBytes& b) {
        return a.commas == b.commas && a.non_ascii == b.non_ascii && a.digits == b.digits;
    };
    auto same_lines = [](const byte_scan::LineBytes& a, const byte_scan::LineBytes& b) {
        return a.fields == b.fields && a.commas == b.commas && a.line_feeds == b.line_feeds &&
               a.high_digits == b.high_digits;
    };
    if (size == 0)
        return;
    std::uint32_t line_ends = by::line_end_bytes(bytes.data());
    std::uint32_t controls = by::control_bytes(bytes.data());
    byte_scan::FieldBytes fields = by::field_bytes(bytes.data());
    byte_scan::LineBytes lines = by::line_bytes(bytes.data());
    constexpr std::uint32_t last_bit = std::uint32_t{1} << (byte_scan::block_bytes - 1);
    for (std::size_t at = 0; at < size; ++at) {
        const unsigned char* p = bytes.data() + at;
        if (at > 0) {
            const unsigned char entering = p[byte_scan::block_bytes - 1];
            auto slide = [&](std::uint32_t mask, bool of_kind) {
                return (mask >> 1) | (of_kind ? last_bit : 0);
            };
            line_ends = slide(line_ends, by::is_line_end_byte(entering));
            controls = slide(controls, by::is_control_byte(entering));
            fields.commas = slide(fields.commas, by::is_comma(entering));
            fields.non_ascii = slide(fields.non_ascii, by::is_non_ascii(entering));
            fields.digits = slide(fields.digits, by::is_digit(entering));
            lines.fields = slide(lines.fields, by::is_digit_or_comma(entering));
            lines.commas = slide(lines.commas, by::is_comma(entering));
            lines.line_feeds = slide(lines.line_feeds, by::is_line_feed(entering));
            lines.high_digits = slide(lines.high_digits, by::is_high_digit(entering));
        }
        // Built only when a check fails: a string per offset would cost more
        // than the checks.
        auto where = [at] { return "at " + std::to_string(at); };
        REQUIRE_BECAUSE(byte_scan::words::line_end_bytes(p) == line_ends, where());
        REQUIRE_BECAUSE(byte_scan::words::control_bytes(p) == controls, where());
        REQUIRE_BECAUSE(same(byte_scan::words::field_bytes(p), fields), where());
        REQUIRE_BECAUSE(same_lines(byte_scan::words::line_bytes(p), lines), where());
#if defined(__SSE2__)
        REQUIRE_BECAUSE(byte_scan::sse2::line_end_bytes(p) == line_ends, where());
        REQUIRE_BECAUSE(byte_scan::sse2::control_bytes(p) == controls, where());
        REQUIRE_BECAUSE(same(byte_scan::sse2::field_bytes(p), fields), where());
        REQUIRE_BECAUSE(same_lines(byte_scan::sse2::line_bytes(p), lines), where());
#endif
#if defined(BYTE_SCAN_AVX2)
        static const bool avx2 = byte_scan::avx2::usable();
        REQUIRE_BECAUSE(!avx2 || same_lines(byte_scan::avx2::line_bytes(p), lines), where());
#endif
    }
}

// --- Records, a byte at a time -----------------------------------------------

// The records of a stream by the reading rules, up to and with the first
// that is too long.
std::vector<std::string> records_of(std::string_view bytes)
{
    std::vector<std::string> records = records_by_rules(bytes);
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (records[k].size() > longest_record) {
            records.resize(k + 1);
            break;
        }
    }
    return records;
}

// Splits record by the rules; the code the split ends with, 0 when it does
// not fail.
int split_code_by_rules(const std::string& record, TablesByRules& tables)
{
    const std::optional<ErrorCode> failure = split_by_rules(record, tables);
    return failure ? static_cast<int>(*failure) : 0;
}

// --- The work file -----------------------------------------------------------

// Filler records in front of the input, so that its records lie at the
// buffer's end, and entries set by the fillers outlive a refill.
std::string make_prefix(std::uint8_t mode)
{
    if ((mode & 3) == 0)
        return {};
    std::string prefix;
    const std::size_t target = buffer_bytes - (mode >> 2) * ((mode & 3) == 3 ? 97 : 1);
    // Most of the way in long records of one word each, which the tool reads
    // and splits in a few steps; then records of many fields, whose entries
    // are still set when the input's records begin. Filling it all with
    // short records made the tool read some thousand of them per input.
    constexpr std::size_t short_records_bytes = 1024;
    while (prefix.size() + short_records_bytes < target) {
        const std::size_t room = target - short_records_bytes - prefix.size();
        prefix += "P,";
        prefix.append(std::min<std::size_t>(room, 30000), 'w');
        prefix += "\r\n";
    }
    for (int k = 0; prefix.size() < target; ++k) {
        std::string record = "P";
        for (int f = 0; f < (mode & 3) * 7 + k % 5; ++f)
            record += "," + std::to_string((k * 37 + f * 11) % 30000 - 7000);
        if ((mode & 3) == 2)
            record += ",word" + std::to_string(k);
        prefix += record + "\r\n";
    }
    return prefix;
}

// The filler of a mode: its bytes, its records and the tables after them.
struct Filler {
    std::string bytes;
    std::vector<std::string> records;
    TablesByRules tables;
};

// Worked out once per mode: the filler is some 64 KiB, and reading it by the
// rules on every input cost twenty times what the input itself costs.
const Filler& filler_for(std::uint8_t mode)
{
    static std::vector<std::unique_ptr<Filler>> known(256);
    std::unique_ptr<Filler>& filler = known[mode];
    if (!filler) {
        filler = std::make_unique<Filler>();
        filler->bytes = make_prefix(mode);
        filler->records = records_of(filler->bytes);
        for (const std::string& record : filler->records)
            REQUIRE(split_code_by_rules(record, filler->tables) == 0);
    }
    return *filler;
}

void check_records(std::uint8_t mode, std::string_view input)
{
    const Filler& filler = filler_for(mode);
    const std::string stream = filler.bytes + std::string(input);
    open_work_stream(stream);
    // The filler records end with CR LF, so the records of the stream are
    // theirs and then the input's.
    const std::vector<std::string> input_records = records_of(input);
    const std::size_t fillers = filler.records.size();
    auto record = [&](std::size_t k) -> const std::string& {
        return k < fillers ? filler.records[k] : input_records[k - fillers];
    };
    const std::size_t records = fillers + input_records.size();
    TablesByRules expected = filler.tables;
    const bool every_record = input.size() % 2 == 0;
    for (std::size_t k = 0;; ++k) {
        bool at_end = true;
        REQUIRE(ending_code([&] { at_end = at_end_of_input(); }) == 0);
        if (at_end) {
            REQUIRE_BECAUSE(k == records, "ended after " + std::to_string(k));
            break;
        }
        REQUIRE_BECAUSE(k < records, "more than " + std::to_string(k) + " records");
        // Built only when a check fails, as the record's bytes are shown.
        auto detail = [&] { return "record " + std::to_string(k) + " " + shown(record(k)); };
        const int read_code = ending_code([] { read_record(); });
        if (record(k).size() > longest_record) {
            REQUIRE_BECAUSE(read_code == 5, detail());
            break;
        }
        REQUIRE_BECAUSE(read_code == 0, detail());
        REQUIRE_BECAUSE(run.current_record == record(k), detail());
        const int code = ending_code([] { split_record(); });
        if (k < fillers) {
            REQUIRE_BECAUSE(code == 0, detail());
            continue;
        }
        const int expected_code = split_code_by_rules(record(k), expected);
        REQUIRE_BECAUSE(code == expected_code, detail() + ": code " + std::to_string(code) +
                                                   " instead of " + std::to_string(expected_code));
        // Entries of a line record may be cut only when they are looked
        // at: inputs of an odd length look after every third record (and
        // the last, and a failure) only, so that a record left pending is
        // dropped or cut by the records behind it or by the reader's refill.
        const bool look = every_record || k % 3 == 0 || code != 0 || k + 1 == records;
        for (std::size_t e = 0; look && e < table_entries; ++e) {
            REQUIRE_BECAUSE(run.field_table[e] == expected.fields[e],
                            detail() + " field " + std::to_string(e) + ": " +
                                shown(run.field_table[e]) + " instead of " +
                                shown(expected.fields[e]));
            REQUIRE_BECAUSE(run.value_table[e] == expected.values[e],
                            detail() + " value " + std::to_string(e));
        }
        if (code != 0)
            break;
    }
    platform::close_input(run.work_file);
}

// --- Runs of unchanged lines ------------------------------------------------

// How a conversion of the stream ended: its code, the output it wrote, and
// the state it left.
struct Converted {
    int code = 0;
    std::string output;
    std::vector<std::string> fields;
    std::vector<Int16> values;
    std::string object_name;
    Int16 dash_type = 0;
    std::string record;

    friend bool operator==(const Converted&, const Converted&) = default;
};

using Way = void (*)();

// Each way of finding the lines, where a run may begin.
void copy_lines_plainly()
{
    if (unchanged_lines_detail::run_may_begin())
        unchanged_lines_detail::copy_lines_with(byte_scan::built_form);
}

void copy_lines_with_avx2()
{
    if (unchanged_lines_detail::run_may_begin())
        unchanged_lines_detail::copy_lines_with(byte_scan::Form::avx2);
}

Converted convert(std::uint8_t mode, const std::string& stream, Way copy_lines)
{
    start_input();
    run.zeroing_switch_flag = (mode & 0x80) != 0 ? 1 : 0;
    open_work_stream(stream);
    Converted converted;
    converted.code = ending_code([copy_lines] {
        while (!at_end_of_input()) {
            read_record();
            split_record();
            dispatch_record();
            if (copy_lines)
                copy_lines();
        }
    });
    converted.output = std::string(std::string_view(run.output_file.buffer));
    for (std::size_t e = 0; e < table_entries; ++e) {
        converted.fields.emplace_back(run.field_table[e]);
        converted.values.push_back(run.value_table[e]);
    }
    converted.object_name = run.object_name;
    converted.dash_type = run.dash_type;
    converted.record = run.current_record.bytes();
    platform::close_input(run.work_file);
    return converted;
}

void check_runs(std::uint8_t mode, std::string_view input)
{
    const std::string stream = filler_for(mode).bytes + std::string(input);
    const Converted by_steps = convert(mode, stream, nullptr);
    const bool avx2 = byte_scan::line_scan_form() == byte_scan::Form::avx2;
    for (const Way way : {copy_lines_plainly, avx2 ? copy_lines_with_avx2 : nullptr}) {
        if (!way)
            continue;
        const Converted by_runs = convert(mode, stream, way);
        REQUIRE_BECAUSE(by_runs.code == by_steps.code,
                        "code " + std::to_string(by_runs.code) + " instead of " +
                            std::to_string(by_steps.code));
        REQUIRE_BECAUSE(by_runs.output == by_steps.output,
                        "output " + shown(by_runs.output) + " instead of " +
                            shown(by_steps.output));
        REQUIRE(by_runs == by_steps);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_input();
    std::vector<unsigned char> padded(data, data + size);
    padded.resize(size + byte_scan::block_bytes);
    check_blocks(padded, size);
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    check_records(data[0], input);
    check_runs(data[0], input);
    return 0;
}
