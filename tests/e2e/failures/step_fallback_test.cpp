// Which steps take an error the step has no rule for to the device rules:
// the same errno, made to fail one call of the run, gives the device rule's
// code at the steps that use those rules and the step's own code at those
// that do not. Each fallback row names an errno whose two codes differ, so
// a step that falls back where it should not, or does not where it should,
// shows; a few rows of the steps' own are checked beside them.
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string drawing =
    "%Ngraph GRAF\r\n%Creator: step test\r\n%,-1,Scale(Y),\r\nA,3,1,10,0,\r\nL,4,100,50,450,50,\r\n";

struct StepCase {
    const char* name;
    std::string fault; // the call and its errno, for the fault library
    int code;          // the error code reported
};

using test_support::PrintTo;

class StepFallback : public testing::TestWithParam<StepCase> {};

TEST_P(StepFallback, ErrnoWithoutARowOfTheStep)
{
    const StepCase& c = GetParam();
    TempDir dir;
    dir.write("T.GRA", drawing);
    RunResult run = run_striper(dir, {"T"}, "",
                                {"LD_PRELOAD=" + reachable_copy(FAULT_SHIM_LIBRARY),
                                 "FAULT_SHIM=" + c.fault});
    std::string report = report_prefix(error_text(c.code));
    EXPECT_EQ(run.status, 0);
    ASSERT_GE(run.out.size(), report.size() + 11) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - report.size() - 11, report.size()), report) << run.out;
    EXPECT_TRUE(ends_with_report_location(run.out)) << run.out;
    // The failure came after the rename: the input is kept under the work
    // name.
    ASSERT_TRUE(dir.exists("T.$$$"));
    EXPECT_EQ(dir.read("T.$$$"), drawing);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepFallback,
    testing::Values(
        // Opening the work file has no fallback: "file not found" for what
        // it has no row for (the device rules would give 68, 64, 67, 70).
        StepCase{"OpenNoSuchDeviceIsNotFound", "open-read:ENXIO", 53},
        StepCase{"OpenNoDeviceIsNotFound", "open-read:ENODEV", 53},
        StepCase{"OpenNameTooLongIsNotFound", "open-read:ENAMETOOLONG", 53},
        StepCase{"OpenTooManySystemFilesIsNotFound", "open-read:ENFILE", 53},
        StepCase{"OpenDeadlockIsNotFound", "open-read:EDEADLK", 53},
        // Its own rows.
        StepCase{"OpenBusyIsWriteProtected", "open-read:EBUSY", 70},
        StepCase{"OpenWouldBlockIsWriteProtected", "open-read:EAGAIN", 70},
        StepCase{"OpenNotPermittedIsAccess", "open-read:EPERM", 75},
        // Creating the output file has no fallback either: "too many files"
        // (the device rules would give 68, 64, 70, 61).
        StepCase{"CreateNoSuchDeviceIsTooManyFiles", "open-create:ENXIO", 67},
        StepCase{"CreateNameTooLongIsTooManyFiles", "open-create:ENAMETOOLONG", 67},
        StepCase{"CreateBusyIsTooManyFiles", "open-create:EBUSY", 67},
        StepCase{"CreateQuotaIsTooManyFiles", "open-create:EDQUOT", 67},
        StepCase{"CreateNotPermittedIsAccess", "open-create:EPERM", 75},
        // Reading, writing and syncing fall back to the device rules (their
        // own code would be 57).
        StepCase{"ReadNoSuchDevice", "read:ENXIO", 68},
        StepCase{"ReadBusyIsWriteProtected", "read:EBUSY", 70},
        StepCase{"WriteReadOnlyDisk", "write:EROFS", 70},
        StepCase{"WriteLockConflict", "write:EDEADLK", 70},
        StepCase{"WriteNoDevice", "write:ENODEV", 68},
        StepCase{"SyncQuotaExceeded", "fsync:EDQUOT", 61},
        StepCase{"SyncNoSuchDevice", "fsync:ENXIO", 68},
        // Deleting the work file falls back as well (its own code would be
        // 57).
        StepCase{"DeleteNoSuchDevice", "unlink:ENXIO", 68},
        StepCase{"DeleteBusyIsWriteProtected", "unlink:EBUSY", 70},
        StepCase{"DeleteNameTooLong", "unlink:ENAMETOOLONG", 64}),
    case_name<StepCase>);

} // namespace
