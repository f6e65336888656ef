// gra2svg never harms a file: it refuses an output name that is its input
// or an existing file it did not write, writes a picture whole or not at
// all, and says so when there is nothing to draw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/svg_elements.h"

namespace {

const std::string drawing = "%Ngraph GRAF\r\n%Creator: test\r\nL,4,0,0,100,100,\r\n";

// A picture that gra2svg wrote, made by running it.
std::string real_picture()
{
    TempDir dir;
    dir.write("fig.gra", drawing);
    RunResult run = run_gra2svg_in(dir, {"fig.gra", "fig.svg"});
    EXPECT_EQ(run.status, 0) << run.err;
    return dir.read("fig.svg");
}

struct RefusalCase {
    std::string name;
    std::vector<std::string> args;
    std::string said; // a part of what standard error says
};

using test_support::PrintTo;

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NothingIsWrittenAndTheStatusIsTwo)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    dir.write("fig.gra", drawing);
    dir.write("notes.txt", "my notes\n");
    dir.write("old.gra", " Ngraph GRA file\r\n%Creator: test\r\nL,4,0,0,1,1,\r\n");
    dir.write("x.svg", real_picture());
    dir.write("other.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
    ASSERT_EQ(symlink("fig.gra", dir.file("link.svg").c_str()), 0);
    ASSERT_EQ(link(dir.file("fig.gra").c_str(), dir.file("hard.svg").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    std::vector<std::string> before = dir.entries();
    std::string picture = dir.read("x.svg");

    RunResult run = run_gra2svg_in(dir, c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Every file as it was, and nothing left behind.
    EXPECT_EQ(dir.entries(), before);
    EXPECT_EQ(dir.read("fig.gra"), drawing);
    EXPECT_EQ(dir.read("notes.txt"), "my notes\n");
    EXPECT_EQ(dir.read("x.svg"), picture);
}

const RefusalCase refusal_cases[] = {
    {"OutputIsTheInput", {"fig.gra", "fig.gra"}, "is the drawing fig.gra"},
    {"OutputIsTheInputBlindToCase", {"FIG.GRA", "fig.gra"}, "is the drawing FIG.GRA"},
    // The picture named first and the drawing second, by mistake.
    {"ArgumentsSwapped", {"x.svg", "fig.gra"}, "fig.gra is a GRA drawing"},
    {"OutputIsAnotherDrawing", {"fig.gra", "old.gra"}, "old.gra is a GRA drawing"},
    {"OutputIsALinkToTheInput", {"fig.gra", "link.svg"}, "is the drawing fig.gra"},
    {"OutputIsAHardLinkToTheInput", {"fig.gra", "hard.svg"}, "is the drawing fig.gra"},
    {"OutputIsTheAfterDrawing", {"--beside", "x.svg", "fig.gra", "fig.gra"}, "is the drawing"},
    {"OutputIsAnotherFile", {"fig.gra", "notes.txt"}, "is not a picture gra2svg wrote"},
    {"OutputIsAnotherProgramsSvg", {"fig.gra", "other.svg"}, "is not a picture gra2svg wrote"},
    {"OutputIsADirectory", {"fig.gra", "sub"}, "is not a picture gra2svg wrote"},
    // A name that ends in .gra, in any case, is a drawing's, though there is
    // no such file yet.
    {"OutputNamedLikeADrawing", {"fig.gra", "new.gra"}, "new.gra: a name that ends in .gra"},
    {"OutputNamedLikeTheInputInOtherCase", {"fig.gra", "FIG.GRA"}, "FIG.GRA: a name that ends in"},
    {"OutputNamedLikeADrawingInMixedCase", {"--beside", "fig.gra", "fig.gra", "x.Gra"},
     "a name that ends in .gra"},
};

INSTANTIATE_TEST_SUITE_P(Names, Refusal, testing::ValuesIn(refusal_cases),
                         case_name<RefusalCase>);

TEST(Gra2svgSafety, WritesOverItsOwnPictureByPuttingANewFileInPlace)
{
    TempDir dir;
    dir.write("fig.gra", drawing);
    ASSERT_EQ(run_gra2svg_in(dir, {"fig.gra", "fig.svg"}).status, 0);
    std::string first = dir.read("fig.svg");
    // A reader of the old picture keeps reading the old picture whole.
    int reader = open(dir.file("fig.svg").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    struct stat old_file {};
    ASSERT_EQ(fstat(reader, &old_file), 0);

    dir.write("fig.gra", "%Ngraph GRAF\r\n%Creator: test\r\nL,4,0,0,7777,100,\r\n");
    RunResult run = run_gra2svg_in(dir, {"fig.gra", "fig.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string second = dir.read("fig.svg");
    EXPECT_NE(second.find("7777"), std::string::npos);
    struct stat new_file {};
    ASSERT_EQ(stat(dir.file("fig.svg").c_str(), &new_file), 0);
    EXPECT_NE(new_file.st_ino, old_file.st_ino);
    std::string seen(first.size() + 10, '\0');
    ssize_t n = pread(reader, seen.data(), seen.size(), 0);
    close(reader);
    ASSERT_GE(n, 0);
    seen.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(seen, first);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fig.gra", "fig.svg"}));
    // The new file may be read as a file made by the user's umask.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(new_file.st_mode & 0777, 0666 & ~mask);
}

struct NothingCase {
    std::string name;
    std::string bytes; // of the drawing
    std::string said;
};

class NothingDrawn : public testing::TestWithParam<NothingCase> {};

TEST_P(NothingDrawn, SaysSoAndWritesNoPicture)
{
    const NothingCase& c = GetParam();
    TempDir dir;
    dir.write("fig.gra", c.bytes);
    RunResult run = run_gra2svg_in(dir, {"fig.gra", "fig.svg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("gra2svg: fig.gra: " + c.said + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"fig.gra"});
    // Standard output gets no picture either.
    RunResult piped = run_gra2svg_in(dir, {"fig.gra", "-"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "");
}

const NothingCase nothing_cases[] = {
    {"EmptyFile", "", "the drawing is empty"},
    {"HeadersOnly", "%Ngraph GRAF\r\n%Creator: test\r\n", "nothing drawn"},
    {"StylesAndMovesOnly", " Ngraph GRA file\r\n%Creator: test\r\nA,3,0,5,0,\r\nM,2,0,0,\r\nE,0,\r\n",
     "nothing drawn"},
    {"NotADrawing", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n</svg>\n",
     "nothing drawn"},
    {"DrawnAfterTheEndOnly", "%Ngraph GRAF\n%Creator: test\nE,0\nL,4,0,0,1,1\n", "nothing drawn"},
};

INSTANTIATE_TEST_SUITE_P(Drawings, NothingDrawn, testing::ValuesIn(nothing_cases),
                         case_name<NothingCase>);

TEST(Gra2svgSafety, WarnsAboutTextSmallerThanAPixel)
{
    // On an A4 page 800 pixels high one pixel is 37 units: a 1-point font
    // (35 units) is below a pixel, a 2-point one is not. At 300 pixels to
    // the inch the 1-point font is 4 pixels high.
    struct Case {
        std::string font;
        std::vector<std::string> options;
        bool warned;
    } cases[] = {
        {"F,6,1,0,1,0,0,0,", {}, true},
        {"F,6,1,0,2,0,0,0,", {}, false},
        {"F,6,1,0,1,0,0,0,", {"--dpi", "300"}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("fig.gra", "%Ngraph GRAF\r\n%Creator: test\r\nI,5,0,0,21000,29700,10000,\r\n" +
                                 c.font + "\r\nM,2,100,100,\r\nS,-1,tiny,\r\n");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"fig.gra", "fig.svg"});
        RunResult run = run_gra2svg_in(dir, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(dir.exists("fig.svg"));
        EXPECT_EQ(run.err.find("gra2svg: fig.gra: warning: text") != std::string::npos, c.warned)
            << c.font << ": " << run.err;
    }
}

} // namespace
