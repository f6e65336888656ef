// The place a report names, end to end: each failing step of the
// conversion pass has its own, the same from run to run.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

// The second number of the location in a report.
std::string failure_point(const RunResult& run)
{
    // Takes the four characters that stand before the last two of the output. Output shorter than
    // six characters gives an empty string, since the subtraction would wrap below zero.
    return run.out.size() < 6 ? "" : run.out.substr(run.out.size() - 6, 4);
}

} // namespace

// --- The report's location ------------------------------------------------

TEST(ErrorReport, EachStepOfThePassNamesItsOwnPlace)
{
    struct Failure {
        const char* step;
        std::string input;    // empty: no input file at all
    };
    // Each input gets one step further than the one before: no file to rename, then a single
    // record where a drawing opens with two header records, then two short headers followed by a
    // record of 40000 characters.
    const Failure failures[] = {
        {"rename", ""},
        {"header record", "ONLY\r\n"},
        {"record in the loop", "A\r\nB\r\n" + std::string(40000, 'x') + "\r\n"},
    };
    std::vector<std::string> points;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.step);
        for (int attempt = 0; attempt < 2; ++attempt) {
            TempDir dir;
            if (!f.input.empty())
                dir.write("T.GRA", f.input);
            RunResult run = run_striper(dir, {"T"});
            // A failed ASSERT leaves the whole test, so the pairwise check below never runs on a
            // list with a gap.
            ASSERT_TRUE(ends_with_report_location(run.out)) << run.out;
            // Only the first attempt adds a point, so points.back() is this failure's own and
            // points[i] stays in step with failures[i].
            if (attempt == 0)
                points.push_back(failure_point(run));
            else
                EXPECT_EQ(failure_point(run), points.back()) << "the same failure moved";
        }
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            EXPECT_NE(points[i], points[j]) << failures[i].step << " and " << failures[j].step;
}

TEST(ErrorReport, EachFailureOfTheFollowUpCommandNamesItsOwnPlace)
{
    struct Failure {
        const char* cause;
        std::vector<std::string> env;
    };
    // The second template has 5 + 120 + 6 = 131 characters, past the 124. The third is short and
    // holds *.GRA, which leaves only the interpreter to fail.
    const Failure failures[] = {
        {"no *.GRA in the template", {"STRIPER=echo done"}},
        {"a line over 124 bytes", {"STRIPER=echo " + std::string(120, 'x') + " *.GRA"}},
        {"an interpreter that cannot be started", {"STRIPER=echo *.GRA", "COMSPEC=/nonexistent/sh"}},
    };
    std::vector<std::string> points;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.cause);
        TempDir dir;
        dir.write("T.GRA", "%Ngraph GRAF\r\n%Creator: test\r\n");
        RunResult run = run_striper(dir, {"T"}, "", f.env);
        ASSERT_TRUE(ends_with_report_location(run.out)) << run.out;
        points.push_back(failure_point(run));
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            EXPECT_NE(points[i], points[j]) << failures[i].cause << " and " << failures[j].cause;
}
