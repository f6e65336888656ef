// Record dispatch: the state kept across records and the single-character
// rewrites of "A", "O" and "F" records.
#include "records/dispatch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "platform/console.h"
#include "records/split.h"
#include "support/death.h"

namespace {

// Feeds records through the split and the dispatch on the global run, then compares the output
// buffer, the console text, and the object name and dash type left behind. Each table row starts
// from a fresh run, and its records go in one after the other, so a later record sees what an
// earlier one left. A second table holds records that must end the process with an error; those
// run in a child process.
constexpr Int16 off = 0;
constexpr Int16 on = 1;

// One row: the state before the first record, the records without line ends, and the results.
// Records that pass unchanged are listed in written too, since the whole buffer is compared.
struct DispatchCase {
    const char* name;
    Int16 zeroing_switch;
    Text object;  // object name before the first record
    Int16 dash;   // dash type before the first record
    std::vector<std::string> records;
    std::vector<std::string> written;
    Text object_after;
    Int16 dash_after;
    // Left out in rows without an object name record, which must print nothing.
    std::string console = "";
};

// An empty list gives an empty text, but one empty record gives a bare CR LF.
std::string as_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Assigns a whole new Run, so the members not named here go back to their defaults and the output
// of the row before is gone.
void set_state(Int16 zeroing_switch, const Text& object, Int16 dash)
{
    run = Run{.zeroing_switch_flag = zeroing_switch, .object_name = object, .dash_type = dash};
}

// Each record must be split before it is dispatched. Nothing is reset in between: after "X,0,3,"
// the short record "A,5" has no field 2 of its own, and the dash type becomes 3.
void dispatch_each(const std::vector<std::string>& records)
{
    for (const std::string& record : records) {
        run.current_record = record;
        split_record();
        dispatch_record();
    }
}

// Positions count from 1. Under Scale(X), "A,3,2,5,1," sets dash type 2, although the 2 at
// position 5 is written as 0. With the switch on, the first comma from position 7 is at 8, so the
// 1 at position 9 becomes 0 too. "O,1,7,2," stays because its first 7 starts field 2; in
// "O,7,7,2," the first 7 is at position 3, so field 2 becomes 0.
const std::vector<DispatchCase> dispatch_cases = {
    // Object name records.
    {"object name set and shown", off, "", 0, {"%,-1,Scale(Y),"}, {"%,-1,Scale(Y),"},
     "Scale(Y)", 0, "Scale(Y)\r\n"},
    {"object name keeps its blank", off, "", 0, {"%,-1, Scale(X),"}, {"%,-1, Scale(X),"},
     " Scale(X)", 0, " Scale(X)\r\n"},
    {"blank before percent: name from the split fields", off, "", 0, {" %,-1,Scale(X),"},
     {" %,-1,Scale(X),"}, "Scale(X)", 0, "Scale(X)\r\n"},
    {"a new object keeps the dash type", off, "Scale(Z)", 0,
     {"A,3,1,5,0,", "%,-1,Scale(Y),", "L,4,100,50,300,50,"},
     {"A,3,0,5,0,", "%,-1,Scale(Y),", "L,4,100,50,130,50,", "L,4,200,50,230,50,"},
     "Scale(Y)", 1, "Scale(Y)\r\n"},

    // Attribute records: the dash type, the "Scale" rule, the switch rule.
    {"scale object, switch off", off, "Scale(X)", 0, {"A,3,2,5,1,"}, {"A,3,0,5,1,"},
     "Scale(X)", 2},
    {"scale object, switch on", on, "Scale(X)", 0, {"A,3,2,5,1,"}, {"A,3,0,5,0,"},
     "Scale(X)", 2},
    {"dash type 0, switch off", off, "Scale(X)", 2, {"A,3,0,5,1,"}, {"A,3,0,5,1,"},
     "Scale(X)", 0},
    {"dash type 0, switch on", on, "Scale(X)", 2, {"A,3,0,5,1,"}, {"A,3,0,5,0,"},
     "Scale(X)", 0},
    {"lower-case name", off, "scale(X)", 0, {"A,3,2,5,1,"}, {"A,3,2,5,1,"}, "scale(X)", 2},
    {"empty name", off, "", 0, {"A,3,2,5,1,"}, {"A,3,2,5,1,"}, "", 2},
    {"any name holding Scale", off, " Scale(Z)", 0, {"A,3,2,5,1,"}, {"A,3,0,5,1,"},
     " Scale(Z)", 2},
    {"one character of a longer dash field", off, "Scale(X)", 0, {"A,5,12,0,"},
     {"A,5,02,0,"}, "Scale(X)", 12},
    {"field 2 behind a longer field 1", off, "Scale(X)", 0, {"A,10,2,0,"}, {"A,10,0,0,"},
     "Scale(X)", 2},
    {"short record takes value 2 of an earlier one", off, "", 0, {"X,0,3,", "A,5"},
     {"X,0,3,", "A,5"}, "", 3},
    {"no field 2: nothing set", off, "Scale(X)", 0, {"X,0,1,", "A,1234"},
     {"X,0,1,", "A,1234"}, "Scale(X)", 1},
    {"empty field 2: nothing set", off, "Scale(X)", 0, {"X,0,1,", "A,10,"},
     {"X,0,1,", "A,10,"}, "Scale(X)", 1},
    {"switch on, no comma from position 7: letter kept", on, "", 0, {"A,3,2,5"}, {"A,3,2,5"},
     "", 2},
    {"switch rule idle, Scale rule still set", on, "Scale(X)", 0, {"A,3,2,5"}, {"A,3,0,5"},
     "Scale(X)", 2},
    {"switch on, comma behind the comma kept", on, "", 0, {"A,3,2,5,,,"}, {"A,3,2,5,,,"},
     "", 2},
    {"switch rule idle on a comma, Scale rule set", on, "Scale(X)", 0, {"A,3,2,5,,,"},
     {"A,3,0,5,,,"}, "Scale(X)", 2},

    // "O" records.
    {"O: switch on", on, "", 0, {"O,1,3,7,"}, {"O,1,0,7,"}, "", 0},
    {"O: first 7 in field 2", on, "", 0, {"O,1,7,2,"}, {"O,1,7,2,"}, "", 0},
    {"O: first 7 before field 2", on, "", 0, {"O,7,7,2,"}, {"O,7,0,2,"}, "", 0},
    {"O: no 7", on, "", 0, {"O,1,2,3,"}, {"O,1,0,3,"}, "", 0},
    {"O: switch off", off, "", 0, {"O,1,3,7,"}, {"O,1,3,7,"}, "", 0},
    {"O: short record, switch off", off, "", 0, {"O,1,"}, {"O,1,"}, "", 0},
    {"O: field 2 behind a longer field 1", on, "", 0, {"O,123,3,"}, {"O,123,0,"}, "", 0},
    {"O: first 7 at field 2 behind a longer field 1", on, "", 0, {"O,123,7,"},
     {"O,123,7,"}, "", 0},
    {"O: first 7 in a longer field 1", on, "", 0, {"O,17,3,"}, {"O,17,0,"}, "", 0},
    {"O: empty field 2", on, "", 0, {"O,1,,3,"}, {"O,1,,3,"}, "", 0},
    {"O: no second comma", on, "", 0, {"O,12345"}, {"O,12345"}, "", 0},

    // "F" records.
    {"F: after the sixth comma", on, "", 0, {"F,1,2,3,4,5,6,7,"}, {"F,1,2,3,4,5,0,7,"}, "",
     0},
    {"F: five commas, letter kept", on, "", 0, {"F,1,2,3,4,"}, {"F,1,2,3,4,"}, "", 0},
    {"F: comma after the sixth kept", on, "", 0, {"F,1,2,3,4,5,,7,"},
     {"F,1,2,3,4,5,,7,"}, "", 0},
    {"F: switch off", off, "", 0, {"F,1,2,3,4,5,6,7,"}, {"F,1,2,3,4,5,6,7,"}, "", 0},
    {"F: few commas, switch off", off, "", 0, {"F,1,2,3,", "F"}, {"F,1,2,3,", "F"}, "", 0},

    // Other records change nothing.
    {"other records", on, "Scale(X)", 5,
     {"K,-1,text,", "S,-1,label,", "A ,3,2,", "a,3,2,5,1,", "E", ""},
     {"K,-1,text,", "S,-1,label,", "A ,3,2,", "a,3,2,5,1,", "E", ""}, "Scale(X)", 5},
};

TEST(DispatchRecord, Cases)
{
    for (const DispatchCase& c : dispatch_cases) {
        SCOPED_TRACE(c.name);
        set_state(c.zeroing_switch, c.object, c.dash);
        testing::internal::CaptureStdout();
        dispatch_each(c.records);
        // Text still held by the console would be missing from the capture.
        platform::flush_console();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        EXPECT_EQ(run.output_file.buffer, as_lines(c.written));
        EXPECT_EQ(run.object_name, c.object_after);
        EXPECT_EQ(run.dash_type, c.dash_after);
    }
    // The global run outlives the test; the last row's name and dash type stay in it until the
    // next assignment.
    run.output_file.buffer.clear();
}

// Records before the last only prepare the state; the dash type starts at 0 in these rows.
struct DispatchFailure {
    const char* name;
    Int16 zeroing_switch;
    Text object;
    std::vector<std::string> records; // the last one fails
};

// Every failure here is an overwrite position beyond the record.
const std::vector<DispatchFailure> dispatch_failures = {
    {"A: first comma from position 7 is the last character", on, "", {"A,3,2,5,"}},
    {"A: Scale rule on fewer than 5 characters", off, "Scale(X)", {"X,0,2,", "A,1,"}},
    {"O: fewer than 5 characters", on, "", {"O,1,"}},
    {"O: the letter alone", on, "", {"O"}},
    {"F: four commas", on, "", {"F,1,2,3,"}},
    {"F: sixth comma is the last character", on, "", {"F,1,2,3,4,5,"}},
};

// The state is set inside the statement, so that it changes in the child. Error 5 is an argument
// out of range: "F,1,2,3,4,5," has its sixth comma at position 12, the last, so the overwrite
// would land on 13.
TEST(DispatchRecord, Failures)
{
    for (const DispatchFailure& c : dispatch_failures) {
        SCOPED_TRACE(c.name);
        EXPECT_ENDS_WITH_ERROR(
            {
                set_state(c.zeroing_switch, c.object, 0);
                dispatch_each(c.records);
            },
            5);
    }
}

} // namespace
