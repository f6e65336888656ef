// The names of the drawing when a step that adds or removes one half
// fails: where the file system cannot rename without replacing (renameat2
// refused with EINVAL or ENOSYS, as on many NFS and FUSE mounts) the
// drawing is set aside by a second name and the removal of the first, and
// at the end the work file is deleted. Each step may fail, fail after it
// was done (a reply lost and the call sent again, as over NFS), or find a
// name taken by somebody else; a look at a name may fail as well. The
// drawing keeps a name in every case, and no other user's file loses one.
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>

#include "support/report_checks.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

const std::string drawing =
    "%Ngraph GRAF\r\n%Creator: move test\r\n%,-1,Scale(Y),\r\nA,3,1,10,0,\r\nL,4,100,50,450,50,\r\n";
const std::string converted =
    "%Ngraph GRAF\r\n%Creator: move test\r\n%,-1,Scale(Y),\r\nA,3,0,10,0,\r\n"
    "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n";
// What the fault library puts under a name in another user's stead.
const std::string planted = "another user's file\r\n";

const std::string console =
    console_lines({banner_text, "T.GRA", "%Ngraph GRAF", "%Creator: move test", "Scale(Y)"});

using Files = std::map<std::string, std::string>; // name -> bytes

struct MoveCase {
    const char* name;
    std::string plan;  // for the fault library
    int code;          // the error reported; 0: the run is complete
    Files left;        // every file of the directory afterwards
    std::string other = ""; // the name the plan's plant takes, if any
};

using test_support::PrintTo;

Files files_of(const TempDir& dir)
{
    Files files;
    for (const std::string& name : dir.entries())
        files[name] = dir.read(name);
    return files;
}

void expect_run(const MoveCase& c)
{
    TempDir dir;
    dir.write("T.GRA", drawing);
    std::vector<std::string> env = {"LD_PRELOAD=" + reachable_copy(FAULT_SHIM_LIBRARY),
                                    "FAULT_SHIM=" + c.plan};
    if (!c.other.empty())
        env.push_back("FAULT_OTHER=" + dir.file(c.other));
    RunResult run = run_striper(dir, {"T"}, "", env);
    const Files left = files_of(dir);
    bool named = false;
    for (const auto& [name, bytes] : left)
        named = named || bytes == drawing || (name == "T.GRA" && bytes == converted);
    EXPECT_TRUE(named) << "the drawing is under no name";
    if (c.code == 0) {
        EXPECT_EQ(run.out, console);
    } else {
        ASSERT_TRUE(ends_with_report_location(run.out)) << run.out;
        EXPECT_NE(run.out.find(report_prefix(error_text(c.code))), std::string::npos) << run.out;
    }
    EXPECT_EQ(left, c.left);
}

// --- The move by a second name ------------------------------------------------

class MoveByLink : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveByLink, TheDrawingKeepsAName)
{
    expect_run(GetParam());
}

const std::string refused = "renameat2:EINVAL,";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MoveByLink,
    testing::Values(
        MoveCase{"RenameWithoutReplacingUnknown", refused, 0, {{"T.GRA", converted}}},
        MoveCase{"RenameWithFlagsMissing", "renameat2:ENOSYS", 0, {{"T.GRA", converted}}},
        // The second name.
        MoveCase{"LinkRefused", refused + "link:EIO", 57, {{"T.GRA", drawing}}},
        MoveCase{"LinkMadeThoughReportedTaken", refused + "link:EEXIST+done", 58,
                 {{"T.GRA", drawing}}},
        MoveCase{"LinkMadeAndTheNewNameUnseen",
                 refused + "link:EEXIST+done,stat@.$$$:EIO+after-link", 58,
                 {{"T.$$$", drawing}, {"T.GRA", drawing}}},
        MoveCase{"LinkMadeAndTheOldNameUnseen",
                 refused + "link:EEXIST+done,stat@.gra:ESTALE+after-link", 58,
                 {{"T.$$$", drawing}, {"T.GRA", drawing}}},
        MoveCase{"WorkNameTakenMeanwhile", refused + "link:EEXIST+plant", 58,
                 {{"T.$$$", planted}, {"T.GRA", drawing}}, "T.$$$"},
        // The removal of the old name.
        MoveCase{"UnlinkRefused", refused + "unlink@.gra:EIO", 57, {{"T.GRA", drawing}}},
        MoveCase{"UnlinkDoneThoughReportedMissing", refused + "unlink@.gra:ENOENT+done", 0,
                 {{"T.GRA", converted}}},
        MoveCase{"UnlinkDoneThoughReportedAndTheOldNameUnseen",
                 refused + "unlink@.gra:ENOENT+done,stat@.gra:EIO+after-link", 53,
                 {{"T.$$$", drawing}}},
        MoveCase{"UnlinkRefusedAndTheOldNameUnseen",
                 refused + "unlink@.gra:EIO,stat@.gra:EIO+after-link", 57,
                 {{"T.$$$", drawing}, {"T.GRA", drawing}}},
        MoveCase{"UnlinkRefusedAndTheNewNameUnseen",
                 refused + "unlink@.gra:EIO,stat@.$$$:EIO+after-link", 57,
                 {{"T.$$$", drawing}, {"T.GRA", drawing}}},
        MoveCase{"UnlinkRefusedAndTheNewNameReplaced", refused + "unlink@.gra:EIO+plant", 57,
                 {{"T.$$$", planted}, {"T.GRA", drawing}}, "T.$$$"},
        MoveCase{"UnlinkRefusedAndTheOldNameReplaced", refused + "unlink@.gra:EIO+plant", 57,
                 {{"T.$$$", drawing}, {"T.GRA", planted}}, "T.GRA"},
        // Taking the new name back.
        MoveCase{"UnlinkRefusedAndTheNewNameStays",
                 refused + "unlink@.gra:EIO,unlink@.$$$:EACCES", 57,
                 {{"T.$$$", drawing}, {"T.GRA", drawing}}},
        MoveCase{"UnlinkRefusedAndTheNewNameGoneThoughReported",
                 refused + "unlink@.gra:EIO,unlink@.$$$:ENOENT+done", 57,
                 {{"T.GRA", drawing}}}),
    case_name<MoveCase>);

// --- The deletion of the work file ----------------------------------------------

// The work file holds the last copy of the input until the new file stands
// under the drawing's name: it is deleted only while that is so, and only
// while it is the file that was set aside. The fault library acts while the
// new file is put on stable storage, the moment before the deletion.
class WorkFileDeletion : public testing::TestWithParam<MoveCase> {};

TEST_P(WorkFileDeletion, OnlyWhileTheNewFileStands)
{
    expect_run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WorkFileDeletion,
    testing::Values(
        MoveCase{"NewFileReplaced", "fsync:OK+plant", 53,
                 {{"T.$$$", drawing}, {"T.GRA", planted}}, "T.GRA"},
        MoveCase{"WorkFileReplaced", "fsync:OK+plant", 53,
                 {{"T.$$$", planted}, {"T.GRA", converted}}, "T.$$$"},
        MoveCase{"NewFileUnseen", "stat@.gra:EIO+after-open-create", 57,
                 {{"T.$$$", drawing}, {"T.GRA", converted}}},
        MoveCase{"WorkFileUnseen", "stat@.$$$:EIO+after-open-create", 57,
                 {{"T.$$$", drawing}, {"T.GRA", converted}}},
        // Through the fallback: the old name gone, reported missing, the
        // run goes on; the look at the work file at the end fails.
        MoveCase{"AfterAMoveReportedMissing",
                 refused + "unlink@.gra:ENOENT+done,stat@.$$$:EIO+after-open-create", 57,
                 {{"T.$$$", drawing}, {"T.GRA", converted}}}),
    case_name<MoveCase>);

} // namespace
