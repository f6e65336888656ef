// Every way split_record takes through a record, held to splitting by the
// rules (records/split_rules.h): the short way for a short record of a
// word letter and digit fields, the general splitting of ASCII blocks, its
// reading of blocks with Shift-JIS bytes or near the end of the table, and
// text records. Seeded random records of each kind go through split_record
// one after another, and after each one every entry of both tables is the
// one the rules give; entries a record leaves alone keep what earlier
// records left.
#include "records/split_rules.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "records/split.h"
#include "support/case_names.h"
#include "support/death.h"
#include "support/shown.h"
#include "text/line_rules.h"

namespace {

using Random = std::mt19937;

std::size_t below(Random& random, std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

template <class T, std::size_t N>
const T& one_of(Random& random, const T (&choices)[N])
{
    return choices[below(random, N)];
}

// A plain number of one to `digits` digits within 16 bits, with leading
// zeros at times.
std::string plain_number(Random& random, std::size_t digits)
{
    std::string number;
    do {
        number.clear();
        const std::size_t n = 1 + below(random, digits);
        for (std::size_t k = 0; k < n; ++k)
            number += static_cast<char>('0' + below(random, 10));
    } while (std::stol(number) > 32767);
    return number;
}

// A letter that is no exponent letter, as the record letters of a drawing.
char word_letter(Random& random)
{
    static const char letters[] = "ABCFGHIJKLMNOPQRSTUVWXYZabcfghijklmnopqrstuvwxyz";
    return letters[below(random, sizeof letters - 1)];
}

// A record letter that does not begin a text record.
std::string record_letter(Random& random)
{
    char letter;
    do
        letter = word_letter(random);
    while (letter == 'K' || letter == 'S');
    return std::string(1, letter);
}

// Fields as they come in drawings and around them: numbers with signs,
// points, exponents and type characters, words, blanks and full-width
// spaces in front and behind, empty fields.
std::string ascii_field(Random& random)
{
    static const char* const fixed[] = {"",      " ",    "-",     "+",    "1.5",  "-0.5",
                                        "12.",   ".5",   "1E3",   "1e+2", "2D-1", "12E",
                                        "50%",   "7#",   "3!",    "&H10", "&17",  "&K0101",
                                        "-00012", "Helvetica", "Scale(X)", "0000007", "1 2",
                                        "\t5",   "12abc", "12def", "-- 5", "+ 5",  "E"};
    switch (below(random, 6)) {
    case 0:
    case 1: return plain_number(random, 5);
    case 2: return (below(random, 2) != 0 ? "-" : "+") + plain_number(random, 5);
    case 3: return std::string(below(random, 3), ' ') + plain_number(random, 4) +
                   std::string(below(random, 2), ' ');
    case 4: return std::string(1, word_letter(random)) + plain_number(random, 3);
    default: return one_of(random, fixed);
    }
}

const std::string kanji = "\x8a\xbf";
const std::string full_width_space = "\x81\x40";
const std::string full_width_one = "\x82\x50";

std::string shift_jis_field(Random& random)
{
    // A lead byte takes the byte behind it, a comma too.
    static const std::string fixed[] = {kanji, kanji + kanji, full_width_space + "5",
                                        full_width_space + full_width_space + "x",
                                        full_width_one + full_width_one,
                                        "\x81,", "\xE0\x40", "A\x81" "A", "\x83\x5C" "1"};
    return below(random, 2) != 0 ? ascii_field(random) : one_of(random, fixed);
}

std::string joined_fields(Random& random, std::size_t fields,
                          const std::function<std::string(Random&)>& field)
{
    std::string record = record_letter(random);
    for (std::size_t k = 0; k < fields; ++k)
        record += "," + field(random);
    return record;
}

// At most 32 bytes: a word letter, then digit fields up to the last comma,
// and behind it digits, a word, or nothing. Fields of six and seven digits
// and a first field of a sign make the short way give up.
std::string digit_record(Random& random)
{
    std::string record;
    do {
        record = record_letter(random);
        const std::size_t fields = below(random, 8);
        for (std::size_t k = 0; k < fields; ++k)
            record += "," + plain_number(random, below(random, 10) == 0 ? 7 : 5);
        if (fields > 0 && below(random, 20) == 0)
            record += ",-1";
        const std::size_t last = below(random, 4);
        record += last == 0   ? ","
                  : last == 1 ? "," + plain_number(random, 5)
                  : last == 2 ? ",w"
                              : "";
    } while (record.size() > 32);
    return record;
}

std::string short_ascii_record(Random& random)
{
    std::string record;
    do
        record = (below(random, 8) == 0 ? " " : "") +
                 joined_fields(random, below(random, 6), ascii_field);
    while (record.size() > 32);
    return record;
}

std::string long_ascii_record(Random& random)
{
    std::string record;
    do
        record = joined_fields(random, 5 + below(random, 60), ascii_field);
    while (record.size() <= 32);
    return record;
}

std::string shift_jis_record(Random& random)
{
    std::string record = joined_fields(random, below(random, 30), shift_jis_field);
    // A lead byte at the very end is no character of the last field.
    if (below(random, 8) == 0)
        record += "\x81";
    return record;
}

// Up to 200 commas, so that the general splitting meets the end of the
// table inside a block.
std::string many_fields_record(Random& random)
{
    const std::size_t fields = 150 + below(random, 51);
    return joined_fields(random, fields, [](Random& r) {
        return below(r, 3) == 0 ? std::string() : plain_number(r, 2);
    });
}

std::string text_record(Random& random)
{
    static const char letters[] = {'K', '%', 'S'};
    std::string record(1, one_of(random, letters));
    const std::size_t length = 5 + below(random, 60);
    for (std::size_t k = 0; k < length; ++k)
        record += below(random, 6) == 0
                      ? kanji
                      : std::string(1, static_cast<char>(' ' + below(random, 95)));
    return record;
}

struct RecordKind {
    const char* name;
    std::string (*make)(Random&);
};

using test_support::PrintTo;

const RecordKind record_kinds[] = {
    {"DigitRecords", digit_record},       {"ShortAsciiRecords", short_ascii_record},
    {"LongAsciiRecords", long_ascii_record}, {"ShiftJisRecords", shift_jis_record},
    {"ManyFields", many_fields_record},   {"TextRecords", text_record},
};

::testing::AssertionResult tables_agree(const TablesByRules& want, const std::string& record)
{
    for (std::size_t e = 0; e < table_entries; ++e) {
        if (run.field_table[e] != want.fields[e])
            return ::testing::AssertionFailure()
                   << "record \"" << shown(record) << "\": field " << e << " is \""
                   << shown(run.field_table[e]) << "\" instead of \"" << shown(want.fields[e])
                   << "\"";
        if (run.value_table[e] != want.values[e])
            return ::testing::AssertionFailure()
                   << "record \"" << shown(record) << "\": value " << e << " is "
                   << run.value_table[e] << " instead of " << want.values[e];
    }
    return ::testing::AssertionSuccess();
}

class SplitPathTest : public ::testing::TestWithParam<RecordKind> {};

// Thousands of records of one kind, one after another, each split by the
// rules and by split_record. A record that the rules say fails is kept out
// (it would end the run); the failures have a test of their own below.
TEST_P(SplitPathTest, RandomRecordsSplitAsTheRules)
{
    const RecordKind& kind = GetParam();
    Random random(424242);
    run = ::Run{};
    TablesByRules want;
    int split = 0;
    for (int k = 0; k < 4000; ++k) {
        const std::string record = kind.make(random);
        TablesByRules after = want;
        if (split_by_rules(record, after))
            continue;
        want = std::move(after);
        run.current_record = record;
        split_record();
        ASSERT_TRUE(tables_agree(want, record)) << "after " << split << " records";
        ++split;
    }
    EXPECT_GT(split, 3000) << "most records of a kind split";
}

// The same records from a work file, split where they lie in the read
// buffer, across its refills.
TEST_P(SplitPathTest, RecordsInTheReadBufferSplitAsTheRules)
{
    const RecordKind& kind = GetParam();
    Random random(777);
    std::string stream;
    TablesByRules probe;
    while (stream.size() < 3 * platform::input_buffer_bytes) {
        const std::string record = kind.make(random);
        if (record.find_first_of("\r\n", 0) == std::string::npos && !split_by_rules(record, probe))
            stream += record + "\r\n";
    }
    const std::string path =
        ::testing::TempDir() + "split_paths_test_work_file_" + std::to_string(getpid());
    {
        std::ofstream file(path, std::ios::binary);
        file << stream;
    }
    run = ::Run{};
    ASSERT_FALSE(platform::open_input(run.work_file, path));
    TablesByRules want;
    for (const std::string& record : records_by_rules(stream)) {
        ASSERT_FALSE(at_end_of_input());
        read_record();
        ASSERT_EQ(run.current_record.bytes(), record);
        split_record();
        ASSERT_FALSE(split_by_rules(record, want));
        ASSERT_TRUE(tables_agree(want, record));
    }
    EXPECT_TRUE(at_end_of_input());
    platform::close_input(run.work_file);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(SplitPaths, SplitPathTest, ::testing::ValuesIn(record_kinds),
                         [](const ::testing::TestParamInfo<RecordKind>& kind) {
                             return std::string(kind.param.name);
                         });

// Records around the length of a block, a field of each kind at each
// place, behind records that left other texts in the tables.
TEST(SplitPaths, EveryFieldAtEveryPlaceAroundABlock)
{
    const std::string fields[] = {"7", "32767", "-32768", "000001", "W", " 5", "5 ", "1.5", "",
                                  kanji, full_width_space + "3", "\x81,", "+", "1E2"};
    run = ::Run{};
    TablesByRules want;
    for (std::size_t length = 1; length <= 70; ++length) {
        for (const std::string& field : fields) {
            for (std::size_t at = 0; at + 1 < length; ++at) {
                // "L" and commas, the field at byte `at`, "9" after.
                std::string record = "L";
                while (record.size() < at)
                    record += record.size() % 3 == 0 ? "1" : ",";
                record += "," + field + ",";
                while (record.size() < length)
                    record += record.size() % 4 == 0 ? "," : "9";
                if (split_by_rules(record, want))
                    continue;
                run.current_record = record;
                split_record();
                ASSERT_TRUE(tables_agree(want, record));
            }
        }
    }
}

struct FailingRecord {
    const char* name;
    std::string record;
    ErrorCode code;
};

std::string commas(std::size_t n)
{
    std::string record = "L";
    for (std::size_t k = 0; k < n; ++k)
        record += ",1";
    return record;
}

const FailingRecord failing_records[] = {
    {"DigitRecordPast16Bits", "L,1,40000,2", ErrorCode::overflow},
    {"DigitRecordSecondOfAPairPast16Bits", "L,1,2,3,99999,5", ErrorCode::overflow},
    {"ShortRecordTypeNotMet", "L,1.5%,3", ErrorCode::type_mismatch},
    {"LongRecordPast16Bits", "L,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,32768,1", ErrorCode::overflow},
    {"ShiftJisRecordBadCharacterCode", "L,\x8a\xbf,&K0001,1", ErrorCode::syntax},
    {"ShortTextRecord", "K,1,2", ErrorCode::out_of_range},
    {"TwoHundredAndOneCommas", commas(201), ErrorCode::bad_subscript},
    {"TwoHundredAndTwoCommas", commas(202) + ",", ErrorCode::bad_subscript},
};

class FailingRecordTest : public ::testing::TestWithParam<FailingRecord> {};

TEST_P(FailingRecordTest, EndsTheRunWithTheCodeOfTheRules)
{
    const FailingRecord& c = GetParam();
    TablesByRules tables;
    ASSERT_EQ(split_by_rules(c.record, tables), c.code);
    const std::string report =
        "\\(ERR=" + std::to_string(static_cast<int>(c.code)) + "\\)\r\nline=";
    EXPECT_EXIT(
        {
            send_report_to_stderr();
            run.current_record = c.record;
            split_record();
        },
        ::testing::ExitedWithCode(0), report);
}

INSTANTIATE_TEST_SUITE_P(SplitPaths, FailingRecordTest, ::testing::ValuesIn(failing_records),
                         [](const ::testing::TestParamInfo<FailingRecord>& c) {
                             return std::string(c.param.name);
                         });

} // namespace
