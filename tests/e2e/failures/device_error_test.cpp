// Device errors: faults of the file system while the files are set aside,
// opened, written, synced and deleted, each reported with its error code and
// never turned into a question. Conditions a test can make are made for
// real (a read-only or full file system, a directory the user may not
// write); the others come from a library that makes one system call fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;


const std::string error_53 = error_text(53);
const std::string error_57 = error_text(57);
const std::string error_58 = error_text(58);
const std::string error_61 = error_text(61);
const std::string error_67 = error_text(67);
const std::string error_68 = error_text(68);
const std::string error_70 = error_text(70);
const std::string error_75 = error_text(75);

template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& row)
{
    return row.param.name;
}

// A small drawing with one axis line, and what a complete run makes of it.
const std::string drawing =
    "%Ngraph GRAF\r\n%Creator: device test\r\n%,-1,Scale(Y),\r\nA,3,1,10,0,\r\nL,4,100,50,450,50,\r\n";
const std::string converted =
    "%Ngraph GRAF\r\n%Creator: device test\r\n%,-1,Scale(Y),\r\nA,3,0,10,0,\r\n"
    "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n";

// The run ended with the report of error_text as the last thing written.
::testing::AssertionResult ends_with_report(const RunResult& run, const std::string& error_text)
{
    std::string report = report_prefix(error_text);
    if (run.status != 0)
        return ::testing::AssertionFailure() << "exit status " << run.status;
    if (run.out.size() < report.size() + 11 ||
        run.out.compare(run.out.size() - report.size() - 11, report.size(), report) != 0 ||
        !ends_with_report_location(run.out))
        return ::testing::AssertionFailure() << "console output: " << run.out;
    if (run.out.compare(0, banner_text.size(), banner_text) != 0)
        return ::testing::AssertionFailure() << "no banner: " << run.out;
    return ::testing::AssertionSuccess();
}

// Runs a program other than the tool in dir, standard error into standard
// output.
RunResult run_command(const TempDir& dir, std::vector<std::string> argv)
{
    Launch launch;
    launch.argv = std::move(argv);
    launch.errors_to_output = true;
    return run_program(dir, launch);
}

// What the files hold after the run.
enum class Left {
    work_file_only,     // the input's bytes under the work name, nothing else
    part_of_the_output, // the work file and the new file with a part
    whole_output,       // the work file and the complete new file
};

::testing::AssertionResult files_left(const TempDir& dir, Left left)
{
    if (!dir.exists("T.$$$") || dir.read("T.$$$") != drawing)
        return ::testing::AssertionFailure() << "the work file does not hold the input";
    if (left == Left::work_file_only) {
        if (dir.entries() != Names{"T.$$$"})
            return ::testing::AssertionFailure() << "more files than the work file";
        return ::testing::AssertionSuccess();
    }
    if (dir.entries() != Names{"T.$$$", "T.GRA"})
        return ::testing::AssertionFailure() << "not the work file and the new file";
    std::string out = dir.read("T.GRA");
    if (left == Left::whole_output && out != converted)
        return ::testing::AssertionFailure() << "new file incomplete: " << out;
    if (left == Left::part_of_the_output && converted.compare(0, out.size(), out) != 0)
        return ::testing::AssertionFailure() << "new file is not a part of the output: " << out;
    return ::testing::AssertionSuccess();
}

// --- One call made to fail ---------------------------------------------------

struct FaultCase {
    const char* name;
    std::string fault; // the call and its errno, for the fault library
    const std::string* error_text;
    Left left;
};

using test_support::PrintTo;

// LD_PRELOAD splits its list at blanks and colons: the library goes in as
// a copy under a plain path.
std::string preload_fault_library()
{
    return "LD_PRELOAD=" + reachable_copy(FAULT_SHIM_LIBRARY);
}

class InjectedFault : public testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFault, ReportedWithItsCode)
{
    const FaultCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", drawing);
    RunResult run = run_striper(dir, {"T"}, "",
                                {preload_fault_library(), "FAULT_SHIM=" + c.fault});
    EXPECT_TRUE(ends_with_report(run, *c.error_text));
    EXPECT_TRUE(files_left(dir, c.left));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InjectedFault,
    testing::Values(
        // Opening the work file for reading.
        FaultCase{"OpenWorkFileRefusedForAccess", "open-read:EACCES", &error_75, Left::work_file_only},
        FaultCase{"OpenWorkFileLocked", "open-read:ETXTBSY", &error_70, Left::work_file_only},
        FaultCase{"OpenWorkFileIoError", "open-read:EIO", &error_57, Left::work_file_only},
        FaultCase{"OpenWorkFileTooManyFiles", "open-read:EMFILE", &error_53, Left::work_file_only},
        // Creating the new file.
        FaultCase{"CreateRefusedForAccess", "open-create:EACCES", &error_75, Left::work_file_only},
        FaultCase{"CreateOnReadOnlyDisk", "open-create:EROFS", &error_70, Left::work_file_only},
        FaultCase{"CreateWithoutRoomForAnEntry", "open-create:ENOSPC", &error_67, Left::work_file_only},
        FaultCase{"CreateIoError", "open-create:EIO", &error_57, Left::work_file_only},
        // Reading records.
        FaultCase{"ReadIoError", "read:EIO", &error_57, Left::part_of_the_output},
        // Writing the new file: the buffered records reach it at the close.
        FaultCase{"WriteDiskFull", "write:ENOSPC", &error_61, Left::part_of_the_output},
        FaultCase{"WriteQuotaExceeded", "write:EDQUOT", &error_61, Left::part_of_the_output},
        FaultCase{"WriteIoError", "write:EIO", &error_57, Left::part_of_the_output},
        FaultCase{"WriteNoSuchDevice", "write:ENXIO", &error_68, Left::part_of_the_output},
        // Putting the new file on stable storage before the work file goes.
        FaultCase{"SyncIoError", "fsync:EIO", &error_57, Left::whole_output},
        FaultCase{"SyncDiskFull", "fsync:ENOSPC", &error_61, Left::whole_output},
        // Deleting the work file.
        FaultCase{"DeleteRefusedForAccess", "unlink:EACCES", &error_75, Left::whole_output},
        FaultCase{"DeleteNotPermitted", "unlink:EPERM", &error_75, Left::whole_output},
        FaultCase{"DeleteOnReadOnlyDisk", "unlink:EROFS", &error_70, Left::whole_output},
        FaultCase{"DeleteIoError", "unlink:EIO", &error_57, Left::whole_output},
        FaultCase{"DeleteFindsNoFile", "unlink:ENOENT", &error_53, Left::whole_output}),
    case_name<FaultCase>);

TEST(InjectedFault, WithoutAFaultTheRunIsComplete)
{
    // The library itself changes nothing.
    TempDir dir;
    dir.write("T.GRA", drawing);
    RunResult run = run_striper(dir, {"T"}, "", {preload_fault_library()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console_lines({banner_text, "T.GRA", "%Ngraph GRAF", "%Creator: device test",
                                      "Scale(Y)"}));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), converted);
}

// --- Real conditions -----------------------------------------------------------

// A plain drawing of about 36 KB whose new file is written at the close, and
// an axis drawing of about 24 KB whose new file is three times as large and
// fills the first buffer in the middle of the run.
std::string plain_drawing()
{
    std::string d = "%H1\r\n%H2\r\n";
    for (int i = 0; i < 2000; ++i)
        d += "L,4,100,50,450,5" + std::to_string(i % 10) + ",\r\n";
    return d;
}

std::string axis_drawing()
{
    std::string d = "%H1\r\n%H2\r\n%,-1,Scale(Y),\r\nA,3,1,10,0,\r\n";
    for (int i = 0; i < 1200; ++i)
        d += "L,4,100,50,450,50,\r\n";
    return d;
}

#define SKIP_UNLESS_MOUNTED(run)                                                               \
    do {                                                                                       \
        if (!dir.exists("entries.txt"))                                                        \
            GTEST_SKIP() << "no file system of its own can be mounted here: " << (run).out;    \
    } while (false)

// Mounting needs root; a run as another user skips these tests.
#define SKIP_UNLESS_ROOT()                                                                     \
    do {                                                                                       \
        if (geteuid() != 0)                                                                    \
            GTEST_SKIP() << "mounting a small file system of its own needs root";              \
    } while (false)

TEST(RealFault, ReadOnlyFileSystemRefusesTheRename)
{
    SKIP_UNLESS_ROOT();
    TempDir dir;
    RunResult run = run_on_small_disk(dir, drawing, "64k", true);
    SKIP_UNLESS_MOUNTED(run);
    EXPECT_TRUE(ends_with_report(run, error_70));
    EXPECT_EQ(run.out.substr(0, banner_text.size() + 11), banner_text + "\r\nT.GRA\r\n\r\n");
    EXPECT_EQ(dir.read("entries.txt"), "T.GRA\n");
    EXPECT_EQ(dir.read("after/T.GRA"), drawing);
}

struct FullDiskCase {
    const char* name;
    std::string (*input)();
};

class FullFileSystem : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullFileSystem, DiskFullIsError61)
{
    SKIP_UNLESS_ROOT();
    TempDir dir;
    std::string input = GetParam().input();
    RunResult run = run_on_small_disk(dir, input, "64k", false);
    SKIP_UNLESS_MOUNTED(run);
    EXPECT_TRUE(ends_with_report(run, error_61));
    EXPECT_EQ(dir.read("entries.txt"), "T.$$$\nT.GRA\n");
    EXPECT_TRUE(dir.read("after/T.$$$") == input) << "the work file does not hold the input";
    // What reached the disk is the start of the new file.
    std::string out = dir.read("after/T.GRA");
    TempDir reference;
    reference.write("T.GRA", input);
    ASSERT_EQ(run_striper(reference, {"T"}).status, 0);
    std::string complete = reference.read("T.GRA");
    EXPECT_LT(out.size(), complete.size());
    EXPECT_TRUE(complete.compare(0, out.size(), out) == 0) << "not the start of the new file";
}

INSTANTIATE_TEST_SUITE_P(Writes, FullFileSystem,
                         testing::Values(FullDiskCase{"AtTheClose", plain_drawing},
                                         FullDiskCase{"InTheMiddleOfTheRun", axis_drawing}),
                         case_name<FullDiskCase>);

TEST(RealFault, DirectoryWithoutWritePermissionRefusesTheRename)
{
    // Root passes permission bits: the tool then runs as user nobody.
    TempDir dir;
    dir.write("T.GRA", drawing);
    chmod(dir.file("T.GRA").c_str(), 0644);
    chmod(dir.path().c_str(), 0555);
    if (geteuid() == 0 && !reachable_by_everyone(dir.path()))
        GTEST_SKIP() << "user nobody cannot reach the scratch directory " << dir.path()
                     << " (TMPDIR)";
    std::vector<std::string> command = {STRIPER_BINARY, "T"};
    if (geteuid() == 0)
        command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   reachable_copy(STRIPER_BINARY), "T"};
    RunResult run = run_command(dir, command);
    chmod(dir.path().c_str(), 0755);
    if (geteuid() == 0 && run.out.find(banner_text) == std::string::npos)
        GTEST_SKIP() << "cannot run the tool as user nobody: " << run.out;
    EXPECT_TRUE(ends_with_report(run, error_58));
    EXPECT_EQ(dir.entries(), Names{"T.GRA"});
    EXPECT_EQ(dir.read("T.GRA"), drawing);
}

} // namespace
