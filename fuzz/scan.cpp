// Fuzz target: the block scans against a plain reading of the same bytes,
// a byte at a time.
//
// First the scans themselves: at every offset of the input, the bits that
// the SSE2 form and the word form find (control bytes, line ends, commas,
// non-ASCII bytes, digits) are the bytes of those kinds. Then the whole way a record
// takes: the input is the work file, read with read_record and split with
// split_record where the records lie in the read buffer, and after every
// record the field table, the value table and the code the step ended with
// are those of a plain reading: records cut byte by byte by the reading
// rules, fields cut at the commas that begin a character, trimmed, and
// converted by the general number reading. Entries a record leaves alone
// keep the texts of the record that set them, across refills of the buffer.
// The first input byte may put filler records in front, so that the records
// of the input lie across the end of the reader's 64 KiB buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "io/record_io.h"
#include "records/split.h"
#include "sjis/sjis.h"
#include "text/byte_scan.h"
#include "text/number.h"

namespace {

constexpr std::size_t buffer_bytes = 64 * 1024;
constexpr std::size_t longest_record = 32766;

// --- The scans ---------------------------------------------------------------

bool is_line_end(unsigned char b)
{
    return b == 0x00 || b == 0x0A || b == 0x0D || b == 0x1A;
}

void check_blocks(const std::vector<unsigned char>& bytes, std::size_t size)
{
    for (std::size_t at = 0; at < size; ++at) {
        const unsigned char* p = bytes.data() + at;
        std::uint32_t line_ends = 0;
        std::uint32_t controls = 0;
        byte_scan::FieldBytes plain{0, 0, 0};
        for (std::size_t k = 0; k < byte_scan::block_bytes; ++k) {
            const unsigned char b = p[k];
            const std::uint32_t bit = std::uint32_t{1} << k;
            line_ends |= is_line_end(b) ? bit : 0;
            controls |= b < 0x20 ? bit : 0;
            plain.commas |= b == ',' ? bit : 0;
            plain.non_ascii |= b >= 0x80 ? bit : 0;
            plain.digits |= b >= '0' && b <= '9' ? bit : 0;
        }
        auto same = [](const byte_scan::FieldBytes& a, const byte_scan::FieldBytes& b) {
            return a.commas == b.commas && a.non_ascii == b.non_ascii && a.digits == b.digits;
        };
        const std::string where = "at " + std::to_string(at);
        REQUIRE_BECAUSE(byte_scan::words::line_end_bytes(p) == line_ends, where);
        REQUIRE_BECAUSE(byte_scan::words::control_bytes(p) == controls, where);
        REQUIRE_BECAUSE(same(byte_scan::words::field_bytes(p), plain), where);
#if defined(__SSE2__)
        REQUIRE_BECAUSE(byte_scan::vectors::line_end_bytes(p) == line_ends, where);
        REQUIRE_BECAUSE(byte_scan::vectors::control_bytes(p) == controls, where);
        REQUIRE_BECAUSE(same(byte_scan::vectors::field_bytes(p), plain), where);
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

// The tables as a plain reading leaves them.
struct Tables {
    std::vector<std::string> fields = std::vector<std::string>(table_entries);
    std::vector<Int16> values = std::vector<Int16>(table_entries);
};

bool is_text_record(std::string_view record)
{
    return !record.empty() && (record[0] == 'K' || record[0] == '%' || record[0] == 'S');
}

// Splits record into tables a byte at a time; returns the code the split
// ends with.
int split_plainly(const std::string& record, Tables& tables)
{
    std::vector<std::string_view> chars = characters(record);
    if (is_text_record(record)) {
        tables.fields[0] = record.substr(0, 1);
        tables.fields[1] = " -1";
        if (chars.size() < 6)
            return 5;
        std::string part;
        for (std::size_t k = 5; k + 1 < chars.size(); ++k)
            part += chars[k];
        tables.fields[2] = part;
        return 0;
    }
    std::vector<std::string> pieces(1);
    for (std::string_view c : chars) {
        if (c == ",")
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
        if (k >= table_entries)
            return 9;
        const std::string field(without_leading_blanks(pieces[k]));
        tables.fields[k] = field;
        Int16 value = 0;
        if (int code = ending_code([&] { value = round_to_int16(parse_number(field)); }))
            return code;
        tables.values[k] = value;
    }
    if (pieces.size() > table_entries)
        return 9;
    tables.fields[pieces.size() - 1] = pieces.back();
    return 0;
}

// --- The work file -----------------------------------------------------------

// Filler records in front of the input, so that its records lie at the
// buffer's end, and entries set by the fillers outlive a refill.
std::string prefix_for(std::uint8_t mode)
{
    if ((mode & 3) == 0)
        return {};
    std::string prefix;
    const std::size_t target = buffer_bytes - (mode >> 2) * ((mode & 3) == 3 ? 97 : 1);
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

// The tables after the filler records of a mode, worked out once.
const Tables& tables_after_prefix(std::uint8_t mode, const std::vector<std::string>& records)
{
    static std::vector<std::unique_ptr<Tables>> known(256);
    std::unique_ptr<Tables>& tables = known[mode];
    if (!tables) {
        tables = std::make_unique<Tables>();
        for (const std::string& record : records)
            REQUIRE(split_plainly(record, *tables) == 0);
    }
    return *tables;
}

void check_records(std::uint8_t mode, std::string_view input)
{
    const std::string prefix = prefix_for(mode);
    const std::string stream = prefix + std::string(input);
    open_work_stream(stream);
    // The filler records end with CR LF, so the records of the stream are
    // theirs and then the input's.
    const std::vector<std::string> filler = records_of(prefix);
    std::vector<std::string> records = filler;
    for (std::string& record : records_of(input))
        records.push_back(std::move(record));
    Tables expected = tables_after_prefix(mode, filler);
    for (std::size_t k = 0;; ++k) {
        bool at_end = true;
        REQUIRE(ending_code([&] { at_end = at_end_of_input(); }) == 0);
        if (at_end) {
            REQUIRE_BECAUSE(k == records.size(), "ended after " + std::to_string(k));
            break;
        }
        REQUIRE_BECAUSE(k < records.size(), "more than " + std::to_string(k) + " records");
        const std::string detail = "record " + std::to_string(k) + " " + shown(records[k]);
        const int read_code = ending_code([] { read_record(); });
        if (records[k].size() > longest_record) {
            REQUIRE_BECAUSE(read_code == 5, detail);
            break;
        }
        REQUIRE_BECAUSE(read_code == 0, detail);
        REQUIRE_BECAUSE(run.current_record == records[k], detail);
        const int code = ending_code([] { split_record(); });
        if (k < filler.size()) {
            REQUIRE_BECAUSE(code == 0, detail);
            continue;
        }
        const int expected_code = split_plainly(records[k], expected);
        REQUIRE_BECAUSE(code == expected_code, detail + ": code " + std::to_string(code) +
                                                   " instead of " + std::to_string(expected_code));
        for (std::size_t e = 0; e < table_entries; ++e) {
            REQUIRE_BECAUSE(run.field_table[e] == expected.fields[e],
                            detail + " field " + std::to_string(e) + ": " +
                                shown(run.field_table[e]) + " instead of " +
                                shown(expected.fields[e]));
            REQUIRE_BECAUSE(run.value_table[e] == expected.values[e],
                            detail + " value " + std::to_string(e));
        }
        if (code != 0)
            break;
    }
    platform::close_input(run.work_file);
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
    check_records(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
