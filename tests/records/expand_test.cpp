// Dash expansion of the line records of axis objects.
#include "records/expand.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/record_io.h"
#include "records/dispatch.h"
#include "records/split.h"
#include "records/write_segment.h"
#include "support/death.h"

namespace {

// Puts "\r\n" after each record, the last one included, so the result can be compared with the
// output buffer byte for byte. An empty list gives an empty string, which is how a case states
// that nothing may be written.
std::string as_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Takes all records through one run, so their output collects in run.output_file.buffer in the
// order of the records.
void run_lines(const Text& object, Int16 dash, const std::vector<std::string>& records)
{
    // A fresh Run drops the output and the field entries of the case before, so a caller can
    // compare the whole buffer with its own case.
    run = Run{.object_name = object, .dash_type = dash};
    for (const std::string& record : records) {
        run.current_record = record;
        // Splitting comes first because dispatch goes by the entries that it sets, beginning with
        // the letter in entry 0.
        split_record();
        dispatch_record();
    }
}

struct ExpandCase {
    const char* name;
    Text object;
    Int16 dash;
    std::string record;
    // Without line ends, which as_lines adds; empty when the line is too short for a single
    // segment.
    std::vector<std::string> written;
};

// Type 1 draws 30 of every 100 units and type 2 draws 100 of every 150, whole periods only: from
// 100 to 450, type 1 starts at 100, 200 and 300, but not at 400, since 500 lies past the end. Type
// 3 draws 150, skips 50, draws 50 and skips 50, then closes with a segment that stops at the run's
// end: from 100 to 800 the last one is 700 to 800. Names and dash types that select no pattern
// leave the record as it came.
const std::vector<ExpandCase> expand_cases = {
    {"x-run, type 1", "Scale(Y)", 1, "L,4,100,50,450,50,",
     {"L,4,100,50,130,50,", "L,4,200,50,230,50,", "L,4,300,50,330,50,"}},
    {"x-run, reversed end points", "Scale(Y)", 1, "L,4,450,50,100,50,",
     {"L,4,100,50,130,50,", "L,4,200,50,230,50,", "L,4,300,50,330,50,"}},
    {"y-run, type 3, drawn downwards", "Scale(X)", 3, "L,4,200,800,200,100,",
     {"L,4,200,100,200,250,", "L,4,200,300,200,350,", "L,4,200,400,200,550,",
      "L,4,200,600,200,650,", "L,4,200,700,200,800,"}},
    {"Scale(U) runs along y", "Scale(U)", 2, "L,4,0,0,0,300,",
     {"L,4,0,0,0,100,", "L,4,0,150,0,250,"}},
    {"Scale(R) runs along x", "Scale(R)", 2, "L,4,0,10,299,10,", {"L,4,0,10,100,10,"}},
    {"type 1, exactly one period", "Scale(Y)", 1, "L,4,0,0,100,0,", {"L,4,0,0,30,0,"}},
    {"type 1, just short of a period", "Scale(Y)", 1, "L,4,0,0,99,0,", {}},
    {"type 2, just short of two periods", "Scale(X)", 2, "L,4,5,0,5,299,",
     {"L,4,5,0,5,100,"}},
    {"type 2, two periods", "Scale(X)", 2, "L,4,5,0,5,300,",
     {"L,4,5,0,5,100,", "L,4,5,150,5,250,"}},
    {"type 3, zero-length closing segment", "Scale(Y)", 3, "L,4,0,7,300,7,",
     {"L,4,0,7,150,7,", "L,4,200,7,250,7,", "L,4,300,7,300,7,"}},
    {"type 3, shorter than a period: one solid segment", "Scale(X)", 3, "L,4,9,300,9,100,",
     {"L,4,9,100,9,300,"}},
    {"slanted y-run spans the x range", "Scale(X)", 1, "L,4,0,0,100,1000,",
     {"L,4,0,0,100,30,", "L,4,0,100,100,130,", "L,4,0,200,100,230,",
      "L,4,0,300,100,330,", "L,4,0,400,100,430,", "L,4,0,500,100,530,",
      "L,4,0,600,100,630,", "L,4,0,700,100,730,", "L,4,0,800,100,830,",
      "L,4,0,900,100,930,"}},
    {"slanted x-run spans the y range", "Scale(Y)", 3, "L,4,300,0,0,40,",
     {"L,4,0,0,150,40,", "L,4,200,0,250,40,", "L,4,300,0,300,40,"}},
    {"run end at the top of the range", "Scale(Y)", 1, "L,4,32600,0,32767,0,",
     {"L,4,32600,0,32630,0,"}},
    {"type 3 reaching the top of the range", "Scale(X)", 3, "L,4,0,32467,0,32767,",
     {"L,4,0,32467,0,32617,", "L,4,0,32667,0,32717,", "L,4,0,32767,0,32767,"}},
    {"run start at the bottom of the range", "Scale(Y)", 1, "L,4,-32768,0,-32668,0,",
     {"L,4,-32768,0,-32738,0,"}},
    {"negative coordinates", "Scale(Y)", 1, "L,4,-300,-50,-199,-50,",
     {"L,4,-300,-50,-270,-50,"}},
    {"lower-case name", "scale(X)", 1, "L,4,100,50,450,50,", {"L,4,100,50,450,50,"}},
    {"name with a trailing blank", "Scale(X) ", 1, "L,4,100,50,450,50,",
     {"L,4,100,50,450,50,"}},
    {"bare Scale", "Scale", 1, "L,4,100,50,450,50,", {"L,4,100,50,450,50,"}},
    {"other scale", "Scale(Z)", 1, "L,4,100,50,450,50,", {"L,4,100,50,450,50,"}},
    {"no object yet", "", 1, "L,4,100,50,450,50,", {"L,4,100,50,450,50,"}},
    {"dash type 0, byte for byte", "Scale(X)", 0, "L,4, 200,800,200,100",
     {"L,4, 200,800,200,100"}},
    {"dash type without a pattern", "Scale(X)", 7, "L,4,200,800,200,100,",
     {"L,4,200,800,200,100,"}},
    {"negative dash type", "Scale(Y)", -1, "L,4,200,800,200,100,",
     {"L,4,200,800,200,100,"}},
};

TEST(ExpandLine, Cases)
{
    for (const ExpandCase& c : expand_cases) {
        SCOPED_TRACE(c.name);
        run_lines(c.object, c.dash, {c.record});
        // Comparing the whole buffer also catches a surplus segment or a wrong order.
        EXPECT_EQ(run.output_file.buffer, as_lines(c.written));
    }
    // The run is global and outlives the test, so the last case's text is dropped here.
    run.output_file.buffer.clear();
}

TEST(WriteSegment, Numbers)
{
    struct Case {
        Int16 x1, y1, x2, y2;
        std::string record;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "L,4,0,0,0,0,"},
        {-1, 32767, -32768, 10, "L,4,-1,32767,-32768,10,"},
    };
    for (const Case& c : cases) {
        // Segments are added behind what the buffer already holds; without this the second case
        // would be compared with both records.
        run.output_file.buffer.clear();
        write_segment(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(run.output_file.buffer, c.record + "\r\n");
    }
    run.output_file.buffer.clear();
}

// The output the dying child holds when it exits; anything else turns its
// exit status 0 into 1.
std::string written_at_exit;

void check_written_at_exit()
{
    // std::exit must not be called again from an exit handler; _Exit ends the process at once with
    // the new status.
    if (run.output_file.buffer != written_at_exit)
        std::_Exit(1);
}

struct ExpandFailure {
    const char* name;
    Text object;
    Int16 dash;
    std::vector<std::string> records; // the last one overflows
    std::vector<std::string> written; // by the earlier ones
};

// Each failing run ends where taking off one period leaves the 16-bit range: -32669 - 100, -32619
// - 150 and -32469 - 300 all give -32769. An end of -32668 gives -32768, which still fits and is
// among expand_cases.
const std::vector<ExpandFailure> expand_failures = {
    {"type 1, run end -32700", "Scale(Y)", 1, {"L,4,-32750,0,-32700,0,"}, {}},
    {"type 1, run end -32669", "Scale(Y)", 1, {"L,4,-32768,0,-32669,0,"}, {}},
    {"type 2, run end -32619", "Scale(R)", 2, {"L,4,-32768,0,-32619,0,"}, {}},
    {"type 3, run end -32469", "Scale(X)", 3, {"L,4,0,-32700,0,-32469,"}, {}},
    {"earlier lines stay written", "Scale(Y)", 1,
     {"L,4,0,0,100,0,", "L,4,-32750,0,-32700,0,"}, {"L,4,0,0,30,0,"}},
};

TEST(ExpandLine, Overflow)
{
    for (const ExpandFailure& c : expand_failures) {
        SCOPED_TRACE(c.name);
        // The handler is registered before the records run, because the last of them does not
        // return. All of this happens in the child, so the parent's run and written_at_exit stay
        // as they were.
        EXPECT_ENDS_WITH_ERROR(
            {
                written_at_exit = as_lines(c.written);
                std::atexit(check_written_at_exit);
                run_lines(c.object, c.dash, c.records);
            },
            6);
    }
}

} // namespace
