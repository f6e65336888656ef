// A file-size limit left by a shell (ulimit -f): the shell leaves SIGXFSZ at
// its default action, which would end the process in the middle of a
// record. The run reports a full disk instead and keeps only whole records.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <vector>

#include "support/pty.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;

struct Drawing {
    std::string input;
    std::vector<std::size_t> ends; // where each record ends in the output
};

// The two header records and `records` records made by `record`, each
// with its line end.
Drawing drawing_of(int records, std::string (*record)(int))
{
    Drawing d;
    auto add = [&d](const std::string& text) {
        d.input += text + "\r\n";
        d.ends.push_back(d.input.size());
    };
    add("%H1");
    add("%H2");
    for (int i = 0; i < records; ++i)
        add(record(i));
    return d;
}

// Records that pass unchanged, 40 to 76 bytes long.
Drawing plain_drawing(int records)
{
    return drawing_of(records, [](int i) {
        return "K,-1,record " + std::to_string(i) + "," +
               std::string(static_cast<std::size_t>(i % 37), 'x');
    });
}

// Line records of digit fields that pass unchanged, 14 to 30 bytes long:
// the records the conversion takes a run at a time.
Drawing line_drawing(int records)
{
    return drawing_of(records, [](int i) {
        return "L,4," + std::to_string(i) + "," + std::to_string(i % 977) + "," +
               std::to_string(i * 7 % 32768) + "," + std::to_string(i % 3) + ",";
    });
}

// What stays of the output when the file may not grow beyond limit: the
// records that end at or before it.
std::string whole_records_within(const Drawing& d, std::size_t limit)
{
    std::size_t keep = 0;
    for (std::size_t end : d.ends)
        if (end <= limit)
            keep = end;
    return d.input.substr(0, keep);
}

// The child as a shell leaves it after `ulimit -f`: SIGXFSZ at its default
// action, the limit lowered.
std::function<bool()> shell_file_size_limit(rlim_t bytes)
{
    return [bytes] {
        rlimit lower{bytes, bytes};
        return signal(SIGXFSZ, SIG_DFL) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &lower) == 0;
    };
}

struct LimitCase {
    const char* name;
    int records;
    std::size_t limit; // inside a record, beyond the first output block or not
    Drawing (*make)(int records) = plain_drawing;
};

using test_support::PrintTo;

class FileSizeLimitOfAShell : public testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimitOfAShell, ReportsAFullDiskAndKeepsWholeRecords)
{
    const LimitCase& c = GetParam();
    const Drawing d = c.make(c.records);
    ASSERT_LT(c.limit, d.input.size());
    ASSERT_NE(whole_records_within(d, c.limit).size(), c.limit) << "the limit falls between two records";
    TempDir dir;
    dir.write("T.GRA", d.input);
    Launch launch;
    launch.argv = striper_argv({"T"});
    launch.prepare = shell_file_size_limit(c.limit);
    RunResult run = run_program(dir, launch);
    ASSERT_NE(run.status, 126) << "setrlimit failed";
    EXPECT_EQ(run.status, 0) << "ended by a signal";
    const std::string shown = console_lines({banner_text, "T.GRA", "%H1", "%H2"});
    EXPECT_EQ(run.out.substr(0, shown.size()), shown);
    EXPECT_NE(run.out.find(report_prefix(error_text(61))), std::string::npos) << run.out.substr(0, 300);
    EXPECT_TRUE(ends_with_report_location(run.out));
    EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
    EXPECT_TRUE(dir.read("T.$$$") == d.input) << "the work file does not hold the input";
    EXPECT_TRUE(same_text(dir.read("T.GRA"), whole_records_within(d, c.limit)));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimitOfAShell,
    testing::Values(
        // The limit is met by the last lines, written at the close.
        LimitCase{"SmallDrawing", 40, 1000},
        // The limit is met while the loop writes, blocks after the first.
        LimitCase{"InTheRecordLoop", 20000, 300001},
        // Lines taken a run at a time: the first output block, and later ones.
        LimitCase{"LinesInTheFirstBlock", 3000, 40001, line_drawing},
        LimitCase{"LinesInTheRecordLoop", 20000, 300001, line_drawing}),
    case_name<LimitCase>);

// On a terminal: the report, the key prompt, and the terminal's settings
// given back.
TEST(FileSizeLimitOfAShell, OnATerminalGivesTheTerminalBack)
{
    const Drawing d = plain_drawing(20000);
    const std::size_t limit = 300001;
    TempDir dir;
    dir.write("T.GRA", d.input);
    PtyRun::Start how;
    std::function<bool()> limit_it = shell_file_size_limit(limit);
    how.prepare = [limit_it] {
        if (!limit_it())
            _exit(126);
    };
    PtyRun run(dir, {"T"}, how);
    ASSERT_TRUE(run.wait_for(key_prompt_text, 30000)) << run.screen().substr(0, 300);
    EXPECT_NE(run.screen().find(as_shown(report_prefix(error_text(61)))), std::string::npos);
    // The key prompt reads its key once the terminal's signals are off.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((run.settings().c_lflag & ISIG) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    run.send("k");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.settings_before()));
    EXPECT_TRUE(dir.read("T.$$$") == d.input) << "the work file does not hold the input";
    EXPECT_TRUE(same_text(dir.read("T.GRA"), whole_records_within(d, limit)));
}

} // namespace
