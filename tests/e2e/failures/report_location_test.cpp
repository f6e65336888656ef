// The second number of the report's location names the failure point: two
// failures that a user can reach at different places in the code never
// print the same number, and one failure prints the same number every run.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/texts.h"

namespace {

// s, times times over.
std::string repeated(std::string_view s, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += s;
    return result;
}

// The second number of the location at the end of a report.
std::string failure_point(const std::string& out)
{
    return out.size() < 6 ? "" : out.substr(out.size() - 6, 4);
}

struct Failure {
    const char* name;
    std::vector<std::string> args;
    std::string drawing;
};

// Runs each failure twice and returns its point; every failure must end
// with the report of error code.
std::vector<std::string> points_of(const std::vector<Failure>& failures, int code,
                                   const std::vector<std::string>& env = {})
{
    std::vector<std::string> points;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        std::string first;
        for (int attempt = 0; attempt < 2; ++attempt) {
            TempDir dir;
            dir.write("T.GRA", f.drawing);
            RunResult run = run_striper(dir, f.args, "", env);
            EXPECT_NE(run.out.find(report_prefix(error_text(code))), std::string::npos)
                << run.out;
            EXPECT_TRUE(ends_with_report_location(run.out)) << run.out;
            if (attempt == 0)
                first = failure_point(run.out);
            else
                EXPECT_EQ(failure_point(run.out), first) << "the same failure moved";
        }
        points.push_back(first);
    }
    return points;
}

void expect_all_different(const std::vector<Failure>& failures,
                          const std::vector<std::string>& points)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            EXPECT_NE(points[i], points[j]) << failures[i].name << " and " << failures[j].name;
}

const std::string headers = "%Ngraph GRAF\r\n%Creator: location test\r\n";

TEST(ReportLocation, RulesSharingAHelperPrintPlacesOfTheirOwn)
{
    // Each rewriting rule that finds its record too short ends with error
    // 5; the "A" and "O" rules share the check for position 5, the "A"
    // switch rule and the "F" rule the zeroing of one character.
    const std::vector<Failure> failures = {
        // "X,0,1," leaves value 2 at 1, the dash type the short "A" record
        // then takes, on an axis object.
        {"attribute rule, record shorter than 5", {"T"},
         headers + "%,-1,Scale(X),\r\nX,0,1,\r\nA,1\r\n"},
        {"O rule, record shorter than 5", {"T", "/C"}, headers + "O,1\r\n"},
        {"attribute switch rule, comma at the end", {"T", "/C"}, headers + "A,1,2,3,\r\n"},
        {"F rule, sixth comma at the end", {"T", "/C"}, headers + "F,1,2,3,4,5,\r\n"},
    };
    expect_all_different(failures, points_of(failures, 5));
}

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif

TEST(ReportLocation, MemoryRunningOutIsPlacedByTheStretchOfTheRun)
{
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer's allocator comes before any library put in front";
#endif
    // The library refuses requests of one band of sizes; each run makes
    // only its own stretch ask for memory of that size: the typed name at
    // the prompt (start-up), a long header record (the pass before the
    // first record), a long record in the loop.
    const std::string preload = "LD_PRELOAD=" + reachable_copy(MEMORY_SHIM_LIBRARY);

    struct Stretch {
        const char* name;
        std::vector<std::string> args;
        std::string typed;
        std::string drawing;
        const char* band;
        std::vector<std::string> shown; // the console lines before the report
    };
    const std::string long_header(20000, 'h');
    const std::vector<Stretch> stretches = {
        {"start-up", {}, std::string(250, 'N') + "\n", headers, "200-300", {}},
        {"pass before the first record", {"T"}, "", long_header + "\r\nB\r\nC,1\r\n",
         "15000-25000", {banner_text, "T.GRA"}},
        // The long field 1 outlives its record: records of one field follow
        // until the reader leaves the block, and the field table keeps the
        // text before the block is read into again.
        {"record loop", {"T"}, "",
         headers + "R," + std::string(30000, 'r') + "\r\n" + repeated("E\r\n", 12000), "25000-40000",
         {banner_text, "T.GRA", "%Ngraph GRAF", "%Creator: location test"}},
    };
    std::vector<std::string> points;
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        dir.write("T.GRA", s.drawing);
        RunResult run = run_striper(dir, s.args, s.typed, {preload, std::string("MEMORY_SHIM=") + s.band});
        const std::string report = report_prefix(error_text(14));
        ASSERT_NE(run.out.find(report), std::string::npos) << run.out;
        EXPECT_TRUE(ends_with_report_location(run.out)) << run.out;
        if (!s.shown.empty()) {
            EXPECT_EQ(run.out.substr(0, run.out.find(report)), console_lines(s.shown));
        }
        points.push_back(failure_point(run.out));
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            EXPECT_NE(points[i], points[j]) << stretches[i].name << " and " << stretches[j].name;
}

} // namespace
