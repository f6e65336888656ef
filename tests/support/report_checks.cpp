/*
 * Turns the outcome of a run into gtest expectations. expect_report() builds the console text and
 * leaves the checking to expect_report_after(), while expect_input_kept() looks at the files. The
 * checks are EXPECT ones, so a test goes on after a failure.
 */
#include "support/report_checks.h"

#include <gtest/gtest.h>

void expect_report_after(const RunResult& run, const std::string& console_before,
                         const std::string& error_text)
{
    std::string head = console_before + report_prefix(error_text);
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    // The address varies, so its length is checked here and its form below; together they rule out
    // extra output.
    EXPECT_EQ(run.out.size(), head.size() + std::string("XXXX:XXXX\r\n").size()) << run.out;
    EXPECT_TRUE(ends_with_report_location(run.out)) << run.out;
    EXPECT_EQ(run.status, 0);
}

void expect_report(const RunResult& run, const std::vector<std::string>& lines,
                   const std::string& error_text)
{
    expect_report_after(run, console_lines(lines), error_text);
}

void expect_input_kept(const TempDir& dir, const std::string& input_name,
                       const std::string& work_name, const std::string& bytes)
{
    bool under_input = dir.exists(input_name) && dir.read(input_name) == bytes;
    bool in_work_file = dir.exists(work_name) && dir.read(work_name) == bytes;
    EXPECT_TRUE(under_input || in_work_file)
        << "input bytes are intact neither under " << input_name << " nor in " << work_name;
}
