// Splitting records into the field table and the value table.
#include "records/split.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "records/dispatch.h"
#include "support/death.h"

namespace {

// What entries hold before each case, so that a case also shows which
// entries it leaves alone.
const Text stale_field = "stale";
constexpr Int16 stale_value = -7;

constexpr char kanji[] = "\x8a\xbf\x8e\x9a"; // two double-byte characters
constexpr char full_width_space[] = "\x81\x40";

void fill_tables_with_stale_entries()
{
    run = Run{};
    run.field_table.fill(stale_field);
    run.value_table.fill(stale_value);
}

std::string repeat(std::string_view s, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += s;
    return result;
}

std::vector<std::string> with_repeats(std::vector<std::string> head, const std::string& item,
                                      int times)
{
    head.insert(head.end(), static_cast<std::size_t>(times), item);
    return head;
}

std::vector<Int16> with_repeats(std::vector<Int16> head, Int16 item, int times)
{
    head.insert(head.end(), static_cast<std::size_t>(times), item);
    return head;
}

struct SplitCase {
    const char* name;
    std::string record;
    std::vector<std::string> fields; // entries 0, 1, ... that the record sets
    std::vector<Int16> values;
};

const std::vector<SplitCase> split_cases = {
    {"empty record", "", {""}, {}},
    {"no comma: whole record, untrimmed", " E x", {" E x"}, {}},
    {"trailing comma gives an empty last field",
     "L,4,10,20,30,40,",
     {"L", "4", "10", "20", "30", "40", ""},
     {0, 4, 10, 20, 30, 40}},
    {"last field is neither trimmed nor converted",
     "L,4,10,20,30, 40",
     {"L", "4", "10", "20", "30", " 40"},
     {0, 4, 10, 20, 30}},
    {"leading blanks dropped, trailing kept", "A, 5 ,x", {"A", "5 ", "x"}, {0, 5}},
    {"full-width spaces dropped like blanks",
     std::string("A,") + full_width_space + " " + full_width_space + "8,x",
     {"A", "8", "x"},
     {0, 8}},
    {"tab is not a blank", "A,\t5,x", {"A", "\t5", "x"}, {0, 5}},
    {"blank before the letter", " L,4,", {"L", "4", ""}, {0, 4}},
    {"blank before percent: split at commas",
     " %,-1,Scale(X),",
     {"%", "-1", "Scale(X)", ""},
     {0, -1, 0}},
    {"blank behind the letter stays", "L ,4", {"L ", "4"}, {0}},
    {"double-byte field", std::string("A,") + kanji + ",1", {"A", kanji, "1"}, {0, 0}},
    {"comma as second byte is no separator",
     "A,\x81,B,C",
     {"A", "\x81,B", "C"},
     {0, 0}},
    {"dangling lead byte left out of the last field", "A,B\x81", {"A", "B"}, {0}},
    {"text record", "%,-1,Scale(X),", {"%", " -1", "Scale(X)"}, {}},
    {"text record keeps its commas", "S,-1,a,b,", {"S", " -1", "a,b"}, {}},
    {"text record counts characters",
     std::string("K,-1,") + kanji + ",",
     {"K", " -1", kanji},
     {}},
    {"text record of 6 characters", "S,-1,,", {"S", " -1", ""}, {}},
    {"200 commas", "A" + repeat(",7", 200), with_repeats({"A"}, "7", 200),
     with_repeats({0}, 7, 199)},
};

TEST(SplitRecord, Cases)
{
    for (const SplitCase& c : split_cases) {
        SCOPED_TRACE(c.name);
        fill_tables_with_stale_entries();
        run.current_record = c.record;
        split_record();
        for (std::size_t k = 0; k < run.field_table.size(); ++k) {
            EXPECT_EQ(run.field_table[k], k < c.fields.size() ? c.fields[k] : stale_field)
                << "field " << k;
            EXPECT_EQ(run.value_table[k], k < c.values.size() ? c.values[k] : stale_value)
                << "value " << k;
        }
    }
}

// Entries that later records leave alone keep the texts of the record that
// set them, over many records, and rewriting a record after it is split
// changes no entry.
TEST(SplitRecord, EntriesOutliveTheirRecord)
{
    fill_tables_with_stale_entries();
    const std::vector<std::string> records = {
        "A,1,2,3,4,5,6,seven", "B,10,20,30", "S,-1,a,b,", "C,11", "D", "E,12,22,32,42,52"};
    for (const std::string& record : records) {
        run.current_record = record;
        split_record();
        run.current_record = std::string(run.current_record.size(), '#');
    }
    const std::vector<std::string> fields = {"E",  "12", "22", "32", "42",
                                             "52", "6",  "seven"};
    const std::vector<Int16> values = {0, 12, 22, 32, 42, 5, 6};
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(run.field_table[k], k < fields.size() ? fields[k] : stale_field) << "field " << k;
        EXPECT_EQ(run.value_table[k], k < values.size() ? values[k] : stale_value) << "value " << k;
    }
}

// Records read from a work file are split where they lie in the read
// buffer. A rule that rewrites a record works on a copy of its own, and
// entries that later records leave alone keep their texts when the buffer
// is refilled under them.
TEST(SplitRecord, EntriesOfRecordsInTheReadBuffer)
{
    const std::string path = ::testing::TempDir() + "split_test_work_file";
    std::string drawing = "A,3,1,15,7,seven\r\nB,1\r\n";
    // Records that set entries 0 to 2 only, over several buffers.
    while (drawing.size() < 5 * 64 * 1024)
        drawing += "C,22,\r\n";
    {
        std::ofstream file(path, std::ios::binary);
        file << drawing;
    }
    fill_tables_with_stale_entries();
    run.zeroing_switch_flag = 1;
    ASSERT_FALSE(platform::open_input(run.work_file, path));
    read_record();
    split_record();
    // Under /C the "A" rule sets the character behind the comma at or
    // after character 7 to "0".
    dispatch_record();
    EXPECT_EQ(std::string_view(run.output_file.buffer), "A,3,1,15,0,seven\r\n");
    const std::vector<std::string> set_by_a = {"A", "3", "1", "15", "7", "seven"};
    for (std::size_t k = 0; k < set_by_a.size(); ++k)
        EXPECT_EQ(run.field_table[k], set_by_a[k]) << "field " << k;
    int records = 1;
    while (!at_end_of_input()) {
        read_record();
        split_record();
        ++records;
    }
    EXPECT_EQ(records, std::count(drawing.begin(), drawing.end(), '\r'));
    const std::vector<std::string> fields = {"C", "22", "", "15", "7", "seven"};
    const std::vector<Int16> values = {0, 22, 1, 15, 7};
    for (std::size_t k = 0; k < fields.size(); ++k)
        EXPECT_EQ(run.field_table[k], fields[k]) << "field " << k;
    for (std::size_t k = 0; k < values.size(); ++k)
        EXPECT_EQ(run.value_table[k], values[k]) << "value " << k;
    EXPECT_EQ(run.field_table[6], stale_field);
    platform::close_input(run.work_file);
    std::remove(path.c_str());
}

TEST(FieldEntry, OutsideTheTable)
{
    for (int index : {-1, table_entries})
        EXPECT_ENDS_WITH_ERROR(field_entry(index), 9);
    for (int index : {-1, table_entries})
        EXPECT_ENDS_WITH_ERROR(value_entry(index), 9);
}

// Checked in the child that the failure ends, after the report: a state
// other than the expected one turns its exit status 0 into 1.
bool (*state_at_exit)() = nullptr;

void check_state_at_exit()
{
    if (state_at_exit && !state_at_exit())
        std::_Exit(1);
}

struct SplitFailure {
    const char* name;
    std::string record;
    int code;
    bool (*state)(); // the tables as the failure leaves them
};

const std::vector<SplitFailure> split_failures = {
    {"text record of 5 characters", "K,-1,", 5,
     [] {
         return run.field_table[0] == "K" && run.field_table[1] == " -1" &&
                run.field_table[2] == stale_field;
     }},
    {"lone percent", "%", 5, nullptr},
    {"201 commas", "A" + repeat(",7", 201), 9,
     [] { return run.field_table[200] == "7" && run.value_table[200] == 7; }},
    {"field 201 is not converted", "A" + repeat(",7", 200) + ",99999,", 9,
     [] { return run.value_table[200] == 7; }},
    {"number too large: text stored, value kept", "L,4,99999,5,", 6,
     [] {
         return run.field_table[2] == "99999" && run.value_table[2] == stale_value &&
                run.field_table[3] == stale_field;
     }},
    {"number too large in front of a good one: the good one stays unset", "L,4,1,99999,5,", 6,
     [] {
         return run.field_table[3] == "99999" && run.value_table[2] == 1 &&
                run.value_table[3] == stale_value && run.field_table[4] == stale_field &&
                run.value_table[4] == stale_value;
     }},
    {"label with a type character", "A,2.5%,1,", 13,
     [] { return run.field_table[1] == "2.5%" && run.value_table[1] == stale_value; }},
    {"malformed character code", "A,&K0001,1,", 2, nullptr},
};

void split_and_check(const SplitFailure& c)
{
    fill_tables_with_stale_entries();
    state_at_exit = c.state;
    std::atexit(check_state_at_exit);
    run.current_record = c.record;
    split_record();
}

TEST(SplitRecord, Failures)
{
    for (const SplitFailure& c : split_failures) {
        SCOPED_TRACE(c.name);
        // The macro needs the code as a literal.
        switch (c.code) {
        case 2: EXPECT_ENDS_WITH_ERROR(split_and_check(c), 2); break;
        case 5: EXPECT_ENDS_WITH_ERROR(split_and_check(c), 5); break;
        case 6: EXPECT_ENDS_WITH_ERROR(split_and_check(c), 6); break;
        case 9: EXPECT_ENDS_WITH_ERROR(split_and_check(c), 9); break;
        case 13: EXPECT_ENDS_WITH_ERROR(split_and_check(c), 13); break;
        default: ADD_FAILURE() << "no check for code " << c.code;
        }
    }
}

} // namespace
