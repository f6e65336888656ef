// A drawing in a directory that other users can write (sticky and writable
// by all, like /tmp): the file converted is the one the user spelled, a
// link planted by another user is not followed, every step works in the
// directory found at the start, and a name that looks like an option
// reaches the follow-up command as a name.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/report_checks.h"
#include "support/run_tool.h"
#include "support/texts.h"

namespace {

using Names = std::vector<std::string>;

const std::string error_53 = error_text(53);
constexpr uid_t other_user = 65534;

// A drawing whose header records say whose it is, and what a complete run
// makes of it.
std::string drawing_of(const std::string& whose)
{
    return "%Ngraph GRAF\r\n%Creator: " + whose + "\r\n%,-1,Scale(Y),\r\nA,3,1,10,0,\r\n"
           "L,4,100,50,450,50,\r\n";
}
std::string converted_of(const std::string& whose)
{
    return "%Ngraph GRAF\r\n%Creator: " + whose + "\r\n%,-1,Scale(Y),\r\nA,3,0,10,0,\r\n"
           "L,4,100,50,130,50,\r\nL,4,200,50,230,50,\r\nL,4,300,50,330,50,\r\n";
}
std::string console_of(const std::string& shown, const std::string& whose)
{
    return console_lines({banner_text, shown, "%Ngraph GRAF", "%Creator: " + whose, "Scale(Y)"});
}

struct stat status_of(const std::string& path)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0)
        info.st_mode = 0;
    return info;
}

// The directory made shared: sticky and writable by every user.
void share(const TempDir& dir)
{
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
}

// --- Which file is found ------------------------------------------------------

// Two files whose names differ only in letter case: the one spelled as the
// user spelled it is converted, then one whose base is spelled so, with the
// extension in any case (the first in byte order), before the upper-cased
// spelling of the command tail and before any other match blind to case.
// Where the user spelled no extension, the tool's own ".GRA" is part of the
// spelling (the name typed at the prompt is the user's spelling as it
// stands).
struct SpellingCase {
    const char* name;
    std::vector<std::string> directories;
    std::map<std::string, std::string> files; // path -> whose drawing
    std::vector<std::string> args;
    std::string input;     // typed at the prompt when args is empty
    std::string shown;     // the name line
    std::string converted; // the file that must be converted
};

using test_support::PrintTo;

class TypedSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(TypedSpelling, IsPreferredAtEveryPart)
{
    const SpellingCase& c = GetParam();
    TempDir dir;
    for (const std::string& d : c.directories)
        ASSERT_EQ(mkdir(dir.file(d).c_str(), 0755), 0);
    std::map<std::string, ino_t> inodes;
    for (const auto& [path, whose] : c.files) {
        dir.write(path, drawing_of(whose));
        inodes[path] = status_of(dir.file(path)).st_ino;
    }
    RunResult run = run_striper(dir, c.args, c.input);
    const std::string prompt = c.args.empty() ? name_prompt_text + c.input + "\r\n" : "";
    EXPECT_EQ(run.out, prompt + console_of(c.shown, c.files.at(c.converted)));
    for (const auto& [path, whose] : c.files) {
        if (path == c.converted) {
            EXPECT_EQ(dir.read(path), converted_of(whose)) << path;
        } else {
            EXPECT_EQ(dir.read(path), drawing_of(whose)) << path << " was touched";
            EXPECT_EQ(status_of(dir.file(path)).st_ino, inodes[path]) << path << " was replaced";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypedSpelling,
    testing::Values(
        SpellingCase{"LowerCaseBesideUpperCase", {}, {{"fig.gra", "mine"}, {"FIG.GRA", "other"}},
                     {"fig.gra"}, "", "FIG.GRA", "fig.gra"},
        SpellingCase{"UpperCaseBesideLowerCase", {}, {{"fig.gra", "mine"}, {"FIG.GRA", "other"}},
                     {"FIG.GRA"}, "", "FIG.GRA", "FIG.GRA"},
        SpellingCase{"MixedCaseSpelledOnDisk", {}, {{"Fig.gra", "mine"}, {"FIG.GRA", "other"}},
                     {"Fig.gra"}, "", "FIG.GRA", "Fig.gra"},
        // Neither spelling on disk: the first match in byte order, as ever,
        // which is the upper-cased spelling when it exists.
        SpellingCase{"SpellingNotOnDisk", {},
                     {{"fig.gra", "a"}, {"FIG.GRA", "b"}, {"fIG.gra", "c"}},
                     {"Fig.gra"}, "", "FIG.GRA", "FIG.GRA"},
        SpellingCase{"NoExtensionTyped", {}, {{"fig.gra", "a"}, {"FIG.GRA", "b"}, {"fig.GRA", "c"}},
                     {"fig"}, "", "FIG.GRA", "fig.GRA"},
        SpellingCase{"ExtensionInItsOwnCase", {}, {{"fig.Gra", "a"}, {"FIG.GRA", "b"}},
                     {"fig.Gra"}, "", "FIG.GRA", "fig.Gra"},
        SpellingCase{"EveryDirectoryOfThePath", {"sub", "SUB", "sub/dir", "sub/DIR"},
                     {{"SUB/FIG.GRA", "other"}, {"sub/DIR/FIG.GRA", "other too"},
                      {"sub/dir/fig.gra", "mine"}},
                     {"sub/dir/fig.gra"}, "", "SUB/DIR/FIG.GRA", "sub/dir/fig.gra"},
        // Three letters, the extension's: few enough spellings to try one
        // by one in a small directory, in byte order.
        SpellingCase{"SpellingsTriedInByteOrder", {}, {{"12.gRA", "a"}, {"12.Gra", "b"}},
                     {"12.grA"}, "", "12.GRA", "12.Gra"},
        SpellingCase{"TypedAtThePrompt", {}, {{"fig.GRA", "mine"}, {"FIG.GRA", "other"}},
                     {}, "fig", "fig.GRA", "fig.GRA"},
        // The base as typed, the extension in another case.
        SpellingCase{"NoExtensionTypedBesideCapitals", {}, {{"fig.gra", "mine"}, {"FIG.GRA", "other"}},
                     {"fig"}, "", "FIG.GRA", "fig.gra"},
        SpellingCase{"MixedCaseBaseTyped", {},
                     {{"Fig.gra", "mine"}, {"FIG.GRA", "other"}, {"fig.GRA", "other too"}},
                     {"Fig"}, "", "FIG.GRA", "Fig.gra"},
        SpellingCase{"ExtensionTypedInAnotherCase", {}, {{"fig.Gra", "mine"}, {"FIG.GRA", "other"}},
                     {"fig.gra"}, "", "FIG.GRA", "fig.Gra"},
        SpellingCase{"ExtensionsInByteOrder", {},
                     {{"fig.gra", "a"}, {"fig.Gra", "b"}, {"FIG.GRA", "c"}, {"fig.grA", "d"}},
                     {"fig"}, "", "FIG.GRA", "fig.Gra"},
        SpellingCase{"NoExtensionTypedAtThePrompt", {}, {{"fig.gra", "mine"}, {"FIG.GRA", "other"}},
                     {}, "fig", "fig.GRA", "fig.gra"},
        SpellingCase{"NoExtensionTypedBehindADirectory", {"sub", "SUB"},
                     {{"sub/fig.gra", "mine"}, {"sub/FIG.GRA", "other"}, {"SUB/FIG.GRA", "other too"}},
                     {"sub/fig"}, "", "SUB/FIG.GRA", "sub/fig.gra"},
        // Only the base counts: a base in another case is no better than
        // any other match.
        SpellingCase{"BaseInAnotherCase", {}, {{"FIG.gra", "a"}, {"Fig.GRA", "b"}},
                     {"fig"}, "", "FIG.GRA", "FIG.gra"}),
    case_name<SpellingCase>);

// A match blind to case finds the first name in byte order, whether the
// directory's names are read (a small directory) or the spellings are tried
// one by one (a large one, where that costs less).
class BlindMatch : public testing::TestWithParam<int> {};

TEST_P(BlindMatch, FindsTheFirstInByteOrderInADirectoryOfAnySize)
{
    TempDir dir;
    for (int i = 0; i < GetParam(); ++i)
        dir.write("filler" + std::to_string(i), "");
    dir.write("fiG.GRA", drawing_of("a"));
    dir.write("fIg.gra", drawing_of("b"));
    dir.write("fig.Gra", drawing_of("c"));
    RunResult run = run_striper(dir, {"FIG"});
    EXPECT_EQ(run.out, console_of("FIG.GRA", "b"));
    EXPECT_EQ(dir.read("fIg.gra"), converted_of("b"));
    EXPECT_EQ(dir.read("fiG.GRA"), drawing_of("a"));
    EXPECT_EQ(dir.read("fig.Gra"), drawing_of("c"));
}

INSTANTIATE_TEST_SUITE_P(Entries, BlindMatch, testing::Values(0, 3000),
                         [](const testing::TestParamInfo<int>& row) {
                             return row.param == 0 ? std::string("SmallDirectory")
                                                   : std::string("LargeDirectory");
                         });

// The run of the report that showed the fault: root converts fig.gra in a
// shared directory in which another user has made FIG.GRA; root's own file
// is converted and named in the follow-up command, the other user's stays.
TEST(SharedDirectory, FileOfAnotherUserBesideTheTypedNameStaysUntouched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    TempDir dir;
    share(dir);
    dir.write("fig.gra", drawing_of("root"));
    dir.write("FIG.GRA", drawing_of("other"));
    ASSERT_EQ(chown(dir.file("FIG.GRA").c_str(), other_user, other_user), 0);
    const ino_t planted = status_of(dir.file("FIG.GRA")).st_ino;
    RunResult run = run_striper(dir, {"fig.gra"}, "", {"STRIPER=echo *.GRA"});
    EXPECT_EQ(run.out, console_of("FIG.GRA", "root") + "echo fig.gra\r\nfig.gra\n");
    EXPECT_EQ(dir.read("fig.gra"), converted_of("root"));
    EXPECT_EQ(dir.read("FIG.GRA"), drawing_of("other"));
    struct stat info = status_of(dir.file("FIG.GRA"));
    EXPECT_EQ(info.st_ino, planted);
    EXPECT_EQ(info.st_uid, other_user);
    EXPECT_EQ(dir.entries(), (Names{"FIG.GRA", "fig.gra"}));
}

// The same with the other user's file in capitals and root's spelled as
// typed but for the extension, in each way a name reaches the tool: the
// arguments without the extension, the prompt, a path through a directory.
struct TwinCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;        // typed at the prompt when args is empty
    std::string directory;    // the shared directory below the test's, or ""
    std::string shown;
    std::string command_name; // in the follow-up command
};

class PlantedTwin : public testing::TestWithParam<TwinCase> {};

TEST_P(PlantedTwin, TheBaseAsTypedIsConverted)
{
    const TwinCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    TempDir dir;
    std::string in = "";
    if (c.directory.empty()) {
        share(dir);
    } else {
        ASSERT_EQ(mkdir(dir.file(c.directory).c_str(), 01777), 0);
        ASSERT_EQ(chmod(dir.file(c.directory).c_str(), 01777), 0);
        in = c.directory + "/";
    }
    dir.write(in + "fig.gra", drawing_of("root"));
    dir.write(in + "FIG.GRA", drawing_of("other"));
    ASSERT_EQ(chown(dir.file(in + "FIG.GRA").c_str(), other_user, other_user), 0);
    const ino_t planted = status_of(dir.file(in + "FIG.GRA")).st_ino;
    RunResult run = run_striper(dir, c.args, c.input, {"STRIPER=echo *.GRA"});
    const std::string prompt = c.args.empty() ? name_prompt_text + c.input + "\r\n" : "";
    EXPECT_EQ(run.out, prompt + console_of(c.shown, "root") + "echo " + c.command_name +
                           "\r\n" + c.command_name + "\n");
    EXPECT_EQ(dir.read(in + "fig.gra"), converted_of("root"));
    EXPECT_EQ(dir.read(in + "FIG.GRA"), drawing_of("other"));
    struct stat info = status_of(dir.file(in + "FIG.GRA"));
    EXPECT_EQ(info.st_ino, planted);
    EXPECT_EQ(info.st_uid, other_user);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PlantedTwin,
    testing::Values(TwinCase{"Arguments", {"fig"}, "", "", "FIG.GRA", "fig.gra"},
                    TwinCase{"Prompt", {}, "fig", "", "fig.GRA", "fig.gra"},
                    TwinCase{"PathWithADirectory", {"shared/fig"}, "", "shared",
                             "SHARED/FIG.GRA", "shared/fig.gra"}),
    case_name<TwinCase>);

// --- Links in a shared directory ----------------------------------------------

// A symbolic link in a shared directory is followed only when the user
// running the tool owns it, or when the directory's owner does (who could
// change the directory anyway); a link of any other user, to the drawing or
// to a directory on the way, is error 53 before anything is renamed. The
// private directory holds a file only root may read.
struct LinkCase {
    const char* name;
    const char* link;         // in the shared directory
    const char* target;       // below the private directory
    uid_t link_owner;
    uid_t directory_owner;
    std::vector<std::string> args;
    std::string shown;
    bool followed;
    std::string converted = ""; // the file that holds the converted drawing
};

class LinkInSharedDirectory : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkInSharedDirectory, FollowedOnlyWhenItsOwnerIsTrusted)
{
    const LinkCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a link of another user";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("shared").c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
    ASSERT_EQ(chown(dir.file("shared").c_str(), c.directory_owner, c.directory_owner), 0);
    ASSERT_EQ(mkdir(dir.file("private").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("private/sub").c_str(), 0700), 0);
    dir.write("private/sub/T.GRA", drawing_of("secret"));
    ASSERT_EQ(chmod(dir.file("private/sub/T.GRA").c_str(), 0600), 0);
    const std::string link = dir.file(std::string("shared/") + c.link);
    ASSERT_EQ(symlink(dir.file(std::string("private/") + c.target).c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);

    RunResult run = run_striper(dir, c.args);
    if (c.followed) {
        EXPECT_EQ(run.out, console_of(c.shown, "secret"));
        EXPECT_EQ(dir.read(c.converted), converted_of("secret"));
    } else {
        expect_report(run, {banner_text, c.shown}, error_53);
        struct stat info = status_of(link);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was moved";
        EXPECT_EQ(dir.read("private/sub/T.GRA"), drawing_of("secret"));
        EXPECT_EQ(status_of(dir.file("shared/T.$$$")).st_mode, 0u) << "a work file was made";
        EXPECT_EQ(status_of(dir.file("shared/SUB/T.$$$")).st_mode, 0u);
        EXPECT_EQ(status_of(dir.file("private/sub/T.$$$")).st_mode, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, LinkInSharedDirectory,
    testing::Values(
        LinkCase{"OtherUsersLinkToTheDrawing", "T.GRA", "sub/T.GRA", other_user, 0,
                 {"shared/t"}, "SHARED/T.GRA", false},
        LinkCase{"OtherUsersLinkToADirectory", "SUB", "sub", other_user, 0,
                 {"shared/sub/t"}, "SHARED/SUB/T.GRA", false},
        LinkCase{"OwnLinkToTheDrawing", "T.GRA", "sub/T.GRA", 0, other_user,
                 {"shared/t"}, "SHARED/T.GRA", true, "shared/T.GRA"},
        LinkCase{"DirectoryOwnersLinkToADirectory", "SUB", "sub", other_user, other_user,
                 {"shared/sub/t"}, "SHARED/SUB/T.GRA", true, "private/sub/T.GRA"}),
    case_name<LinkCase>);

// --- A directory swapped during the run ---------------------------------------

// Between opening the work file and creating the new file, another user
// moves the drawing's directory away and puts a link to a directory of
// their choice in its place: the new file is still made, and the work file
// deleted, in the directory where the drawing was found.
TEST(SwappedDirectory, EveryStepWorksInTheDirectoryFoundFirst)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("ELSEWHERE").c_str(), 0755), 0);
    dir.write("sub/T.GRA", drawing_of("mine"));
    RunResult run = run_striper(dir, {"sub/t"}, "",
                                {"LD_PRELOAD=" + reachable_copy(SWAP_DIRECTORY_SHIM_LIBRARY),
                                 "SWAP_DIR=" + dir.file("sub"),
                                 "SWAP_AWAY=" + dir.file("moved"),
                                 "SWAP_TO=" + dir.file("ELSEWHERE")});
    ASSERT_TRUE(S_ISLNK(status_of(dir.file("sub")).st_mode)) << "the directory was not swapped";
    EXPECT_EQ(run.out, console_of("SUB/T.GRA", "mine"));
    EXPECT_FALSE(dir.exists("ELSEWHERE/T.GRA")) << "the new file went elsewhere";
    EXPECT_EQ(dir.read("moved/T.GRA"), converted_of("mine"));
    EXPECT_FALSE(dir.exists("moved/T.$$$"));
}

// --- Names that look like options -----------------------------------------------

// A relative name that begins with "-" reaches the follow-up command behind
// "./", so that the command takes it as a file and not as an option.
struct DashCase {
    const char* name;
    std::string file;
    std::string arg;
    std::string shown;
    std::string command_name;
};

class DashName : public testing::TestWithParam<DashCase> {};

TEST_P(DashName, ReachesTheCommandAsAFile)
{
    const DashCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    dir.write(c.file, drawing_of("dash"));
    RunResult run = run_striper(dir, {c.arg}, "", {"STRIPER=cat *.GRA"});
    EXPECT_EQ(run.out, console_of(c.shown, "dash") + console_lines({"cat " + c.command_name}) +
                           converted_of("dash"));
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Names, DashName,
                         testing::Values(DashCase{"InTheWorkingDirectory", "-fig.gra", "-fig",
                                                  "-FIG.GRA", "./-fig.gra"},
                                         DashCase{"BehindADirectory", "sub/-fig.gra",
                                                  "sub/-fig", "SUB/-FIG.GRA", "sub/-fig.gra"}),
                         case_name<DashCase>);

} // namespace
