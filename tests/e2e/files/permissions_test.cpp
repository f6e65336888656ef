// The drawing's permission bits and the process's limits, end to end:
// directories and files the user may not touch, no descriptor or no file
// size left, and the bits the new file keeps.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iomanip>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/report_checks.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string error_58 = error_text(58);
const std::string error_61 = error_text(61);
const std::string error_67 = error_text(67);
const std::string error_75 = error_text(75);

using Names = std::vector<std::string>;

// Runs the tool with prepare() run in the child first (another user, a
// lower limit). Status 126 when prepare failed.
RunResult run_prepared(const TempDir& dir, const std::vector<std::string>& args,
                       const std::function<bool()>& prepare)
{
    Launch launch;
    launch.argv = striper_argv(args);
    launch.prepare = prepare;
    return run_program(dir, launch);
}

// Permission bits only bind a user other than root; as root the run goes to
// nobody, with a copy of the tool that user can reach. The directory must
// let that user in.
#define SKIP_UNLESS_PERMISSIONS_BIND(dir)                                                    \
    do {                                                                                     \
        if (geteuid() == 0 && chmod((dir).path().c_str(), 0777) != 0)                        \
            GTEST_SKIP() << "cannot open the scratch directory to user nobody";              \
        if (geteuid() == 0 && !reachable_by_everyone((dir).path()))                          \
            GTEST_SKIP() << "user nobody cannot reach the scratch directory "                \
                         << (dir).path() << " (TMPDIR)";                                     \
    } while (false)

RunResult run_unprivileged(const TempDir& dir, const std::vector<std::string>& args)
{
    Launch launch;
    launch.argv = geteuid() == 0 ? reachable_striper_argv(args) : striper_argv(args);
    launch.prepare = geteuid() == 0 ? as_nobody() : [] { return true; };
    return run_program(dir, launch);
}

} // namespace

// --- Permissions and limits -------------------------------------------------

TEST(FilePermissions, ReadOnlyDirectoryRefusesTheRename)
{
    TempDir dir;
    SKIP_UNLESS_PERMISSIONS_BIND(dir);
    const std::string input = "A\r\nB\r\n";
    dir.write("T.GRA", input);
    chmod(dir.path().c_str(), 0555);
    RunResult run = run_unprivileged(dir, {"T"});
    chmod(dir.path().c_str(), 0755);
    if (run.status == 126)
        GTEST_SKIP() << "cannot run the tool as user nobody";
    // Setting the input aside needs the same write access as creating the
    // new file, and it comes first: a refusal for access there is 58.
    expect_report(run, {banner_text, "T.GRA"}, error_58);
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), input);
    expect_input_kept(dir, "T.GRA", "T.$$$", input);
}

TEST(FilePermissions, UnsearchableDirectoryRefusesTheRename)
{
    TempDir dir;
    SKIP_UNLESS_PERMISSIONS_BIND(dir);
    const std::string input = "A\r\nB\r\n";
    mkdir(dir.file("SUB").c_str(), 0777);
    dir.write("SUB/T.GRA", input);
    chmod(dir.file("SUB").c_str(), 0666);
    RunResult run = run_unprivileged(dir, {"sub/t"});
    chmod(dir.file("SUB").c_str(), 0755);
    if (run.status == 126)
        GTEST_SKIP() << "cannot run the tool as user nobody";
    expect_report(run, {banner_text, "SUB/T.GRA"}, error_58);
    EXPECT_EQ(dir.read("SUB/T.GRA"), input);
    EXPECT_FALSE(dir.exists("SUB/T.$$$"));
}

TEST(FilePermissions, UnreadableInputIsSetAsideAndReported)
{
    TempDir dir;
    SKIP_UNLESS_PERMISSIONS_BIND(dir);
    const std::string input = "A\r\nB\r\n";
    dir.write("T.GRA", input);
    chmod(dir.file("T.GRA").c_str(), 0200);
    RunResult run = run_unprivileged(dir, {"T"});
    if (run.status == 126)
        GTEST_SKIP() << "cannot run the tool as user nobody";
    expect_report(run, {banner_text, "T.GRA"}, error_75);
    EXPECT_EQ(dir.entries(), Names{"T.$$$"});
    chmod(dir.file("T.$$$").c_str(), 0600); // so that this test may read it
    EXPECT_EQ(dir.read("T.$$$"), input);
    expect_input_kept(dir, "T.GRA", "T.$$$", input);
}

TEST(FileLimits, NoDescriptorLeftForTheNewFile)
{
    // With descriptors 0 to 2 taken and room for one more, the work file
    // opens and the new file cannot be created.
    TempDir dir;
    const std::string input = "A\r\nB\r\n";
    dir.write("T.GRA", input);
    RunResult run = run_prepared(dir, {"T"}, [] {
        rlimit lower{4, 4};
        return setrlimit(RLIMIT_NOFILE, &lower) == 0;
    });
    ASSERT_NE(run.status, 126) << "setrlimit failed";
    expect_report(run, {banner_text, "T.GRA"}, error_67);
    EXPECT_EQ(dir.entries(), Names{"T.$$$"});
    EXPECT_EQ(dir.read("T.$$$"), input);
    expect_input_kept(dir, "T.GRA", "T.$$$", input);
}

TEST(FileLimits, FileThatCannotGrowIsLikeAFullDisk)
{
    // A file-size limit stops the output while the loop writes, or, for a
    // small limit, when the last buffered lines go out at the close.
    struct Limit {
        rlim_t bytes;
        int records;
    };
    for (const Limit& l : {Limit{100000, 20000}, Limit{1000, 200}}) {
        rlim_t limit = l.bytes;
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        TempDir dir;
        std::string input = "H1\r\nH2\r\n";
        for (int i = 0; i < l.records; ++i)
            input += "K,-1,line " + std::to_string(i) + ",\r\n";
        dir.write("T.GRA", input);
        RunResult run = run_prepared(dir, {"T"}, [limit] {
            rlimit lower{limit, limit};
            // Ignored here, ignored in the tool: the write then fails.
            return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &lower) == 0;
        });
        ASSERT_NE(run.status, 126) << "setrlimit failed";
        expect_report(run, {banner_text, "T.GRA", "H1", "H2"}, error_61);
        EXPECT_EQ(dir.entries(), (Names{"T.$$$", "T.GRA"}));
        std::string output = dir.read("T.GRA");
        EXPECT_FALSE(output.empty());
        EXPECT_TRUE(input.compare(0, output.size(), output) == 0) << "output is no prefix";
        EXPECT_TRUE(dir.read("T.$$$") == input) << "work file does not hold the input";
    }
}

class PermissionBits : public testing::TestWithParam<unsigned> {};

namespace {

// A mode names its case in octal, as chmod spells it: Mode0640.
std::string mode_name(const testing::TestParamInfo<unsigned>& row)
{
    std::ostringstream name;
    name << "Mode" << std::oct << std::setw(4) << std::setfill('0') << row.param;
    return name.str();
}

} // namespace

TEST_P(PermissionBits, OutputKeepsTheInputsBits)
{
    TempDir dir;
    dir.write("T.GRA", "A\r\nB\r\nC\r\n");
    chmod(dir.file("T.GRA").c_str(), GetParam());
    RunResult run = run_striper(dir, {"T"});
    EXPECT_EQ(run.out, console_lines({banner_text, "T.GRA", "A", "B"}));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    struct stat info {};
    ASSERT_EQ(stat(dir.file("T.GRA").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, GetParam());
    EXPECT_EQ(dir.read("T.GRA"), "A\r\nB\r\nC\r\n");
}

// 0666 and 0777 lie outside the usual umask of 022.
INSTANTIATE_TEST_SUITE_P(Modes, PermissionBits, testing::Values(0640u, 0600u, 0666u, 0751u, 0400u),
                         mode_name);
