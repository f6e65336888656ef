// gra2svg: the preview picture of a drawing's lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_tool.h"

namespace {

using Attributes = std::map<std::string, std::string>;

// Runs gra2svg in dir; standard output and standard error are kept apart.
RunResult run_gra2svg(const TempDir& dir, const std::vector<std::string>& args)
{
    Launch launch;
    launch.argv = {GRA2SVG_BINARY};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    return run_program(dir, launch);
}

// Collects name="value" pairs from the text of one tag. Values stay as written, with entities not
// decoded, and a name that occurs twice keeps its last value.
Attributes attributes_of(const std::string& element)
{
    static const std::regex attribute("([A-Za-z0-9:-]+)=\"([^\"]*)\"");
    Attributes result;
    for (std::sregex_iterator i(element.begin(), element.end(), attribute), end; i != end; ++i)
        result[(*i)[1]] = (*i)[2];
    return result;
}

// The attributes of every element of one kind, in document order.
std::vector<Attributes> elements(const std::string& svg, const std::string& name)
{
    // The white space demanded after the name keeps "line" from matching a longer element name
    // such as linearGradient. The match runs to the first ">", so a ">" inside an attribute value
    // would cut the element short.
    std::regex element("<" + name + "\\s[^>]*>");
    std::vector<Attributes> result;
    for (std::sregex_iterator i(svg.begin(), svg.end(), element), end; i != end; ++i)
        result.push_back(attributes_of(i->str()));
    return result;
}

// Draws a drawing made of the two header records and body; the picture's
// lines.
std::vector<Attributes> drawn_lines(const std::string& body, std::string* svg_out = nullptr)
{
    TempDir dir;
    dir.write("IN.GRA", "%Ngraph GRAF\r\n%Creator: test\r\n" + body);
    RunResult run = run_gra2svg(dir, {"IN.GRA", "OUT.svg"});
    // The checks here are EXPECT and not ASSERT, since a fatal gtest assertion returns without a
    // value and compiles only in a function returning void. After a failure the function therefore
    // goes on, and the caller's test still sees whatever lines were found.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string svg = dir.read("OUT.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    if (svg_out)
        *svg_out = svg;
    return elements(svg, "line");
}

std::string end_points(const Attributes& line)
{
    // An absent coordinate reads as "-", so it shows up as a mismatch in the compared string
    // instead of passing for 0.
    auto get = [&](const char* name) {
        auto i = line.find(name);
        return i == line.end() ? std::string("-") : i->second;
    };
    return get("x1") + "," + get("y1") + " " + get("x2") + "," + get("y2");
}

std::string dashes(const Attributes& line)
{
    // A line without the dash attribute reads as "solid", which lets the tables of expected values
    // treat it like any other pattern.
    auto i = line.find("stroke-dasharray");
    return i == line.end() ? "solid" : i->second;
}

TEST(Gra2svg, DrawsEachLineWithTheDashOfTheAttributeInForce)
{
    // In these A records the field after the count picks the dash and the next one the width:
    // "A,3,2,8,0," must give "100 50" at width 8. An attribute holds until the next A record, so
    // the Frame record in between must leave "30 70" in force, and a final 0 must bring solid
    // lines back.
    std::vector<Attributes> lines = drawn_lines("%,-1,Scale(Y),\r\n"
                                                "A,3,0,5,0,\r\n"
                                                "L,4,100,50,450,50,\r\n"
                                                "A,3,1,5,0,\r\n"
                                                "L,4,100,50,450,50,\r\n"
                                                "%,-1,Frame,\r\n" // a new object keeps the dash
                                                "L,4,450,60,100,60,\r\n"
                                                "A,3,2,8,0,\r\n"
                                                "L,4,-300,-50,-200,-50,\r\n"
                                                "A,3,3,5,0,\r\n"
                                                "L,4,0,0,0,600,\r\n"
                                                "A,3,0,5,0,\r\n"
                                                "L,4,7,8,9,10,\r\n");
    struct Expected {
        std::string points, dashes, width;
    } expected[] = {
        {"100,50 450,50", "solid", "5"},
        {"100,50 450,50", "30 70", "5"},
        {"450,60 100,60", "30 70", "5"},
        {"-300,-50 -200,-50", "100 50", "8"},
        {"0,0 0,600", "150 50 50 50", "5"},
        {"7,8 9,10", "solid", "5"},
    };
    // This must be fatal, because the loop indexes expected with the positions of lines.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(end_points(lines[i]), expected[i].points) << "line " << i;
        EXPECT_EQ(dashes(lines[i]), expected[i].dashes) << "line " << i;
        // operator[] inserts an empty string for a missing attribute, so a line without a width
        // fails the comparison.
        EXPECT_EQ(lines[i]["stroke-width"], expected[i].width) << "line " << i;
    }
}

TEST(Gra2svg, DrawsOnlyLineRecordsAfterTheHeaders)
{
    // Header records are never drawn, even when they read like lines; other
    // records and line records without four numbers draw nothing; LF alone
    // ends a record too.
    TempDir dir;
    // The first two records are headers, so 9,9 and 8,8 must not appear. Of the rest only two
    // draw: the record with a blank before its L, giving 1,2 3,4, and the last one, whose plus
    // sign and blanks around the numbers are accepted. The lower-case l would show as 5,6 7,8 if
    // it were drawn.
    dir.write("IN.GRA", "L,4,0,0,9,9,\nL,4,0,0,8,8,\n"
                        "B,5,0,0,50,50,1,\n"
                        "M,2,10,10,\n"
                        "L,4,1,2,\n"
                        "L,4,1,x,3,4,\n"
                        " L,4,1,2,3,4,\n"
                        "l,4,5,6,7,8,\n"
                        "L,4,+20,30 , 40,50,\n");
    ASSERT_EQ(run_gra2svg(dir, {"IN.GRA", "OUT.svg"}).status, 0);
    std::vector<Attributes> lines = elements(dir.read("OUT.svg"), "line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(end_points(lines[0]), "1,2 3,4");
    EXPECT_EQ(end_points(lines[1]), "20,30 40,50");
}

TEST(Gra2svg, LineWidthAndColour)
{
    // A width field that is missing, zero, negative or absurd gives a thin
    // line that is still visible.
    std::vector<Attributes> lines = drawn_lines("A,3,0,0,0,\r\nL,4,0,0,1000,0,\r\n"
                                                "A,3,0,-5,0,\r\nL,4,0,0,1000,0,\r\n"
                                                "A,1,0,\r\nL,4,0,0,1000,0,\r\n"
                                                "A,3,0,99999,0,\r\nL,4,0,0,1000,0,\r\n"
                                                "G,3,255,0,0,\r\n"
                                                "A,3,1,40,0,\r\nL,4,0,0,1000,0,\r\n");
    ASSERT_EQ(lines.size(), 5u);
    // The first four lines have the widths 0, -5, none and 99999. Just a range is checked, so the
    // tool may choose its own thin width as long as it is above 0 and below 40.
    for (std::size_t i = 0; i < 4; ++i) {
        double width = std::stod(lines[i]["stroke-width"]);
        EXPECT_GT(width, 0) << "line " << i;
        EXPECT_LT(width, 40) << "line " << i;
    }
    // The fifth line shows that 40 is still an ordinary width, passed on as it is, and that a
    // colour set by the G record before the A record stays in force.
    EXPECT_EQ(lines[4]["stroke-width"], "40");
    EXPECT_EQ(dashes(lines[4]), "30 70");
    EXPECT_EQ(lines[4]["stroke"], "rgb(255,0,0)");
    // count is used here because operator[] would add the attribute to the map. The stroke-width
    // attribute is a key of its own and does not count as stroke.
    EXPECT_EQ(lines[0].count("stroke"), 0u); // black comes from the group
}

TEST(Gra2svg, PictureShowsEveryLineWithAMargin)
{
    std::string svg;
    std::vector<Attributes> lines = drawn_lines("L,4,-500,200,300,200,\r\n"
                                                "L,4,0,-100,0,900,\r\n",
                                                &svg);
    ASSERT_EQ(lines.size(), 2u);
    std::vector<Attributes> roots = elements(svg, "svg");
    ASSERT_EQ(roots.size(), 1u);
    std::istringstream box(roots[0]["viewBox"]);
    double left, top, width, height;
    // The extraction wants four numbers parted by white space, so a viewBox written with commas
    // would fail here.
    ASSERT_TRUE(box >> left >> top >> width >> height) << roots[0]["viewBox"];
    // The two lines span x from -500 to 300 and y from -100 to 900. The strict comparisons demand
    // some margin on all four sides, as a box that just touched the end points would fail.
    EXPECT_LT(left, -500);
    EXPECT_LT(top, -100);
    EXPECT_GT(left + width, 300);
    EXPECT_GT(top + height, 900);
    // Not so much margin that the drawing is lost in it.
    EXPECT_LT(width, 2 * 800);
    EXPECT_LT(height, 2 * 1000);
}

TEST(Gra2svg, ExampleDrawingBeforeAndAfter)
{
    // Every line record is drawn; after the conversion the axes' dashes are
    // explicit segments, so only the data line is still dashed.
    struct Case {
        std::string file;
        std::size_t dashed;
    } cases[] = {
        {EXAMPLES_DIR "/demo.gra", 14},
        {TEST_DATA_DIR "/demo.out.gra", 6},
    };
    for (const Case& c : cases) {
        std::string gra = read_file(c.file);
        ASSERT_FALSE(gra.empty()) << c.file;
        std::size_t line_records = 0;
        // Records are counted by an L directly behind a line feed, which is independent of the
        // tool's own parsing.
        for (std::size_t at = gra.find("\nL,"); at != std::string::npos;
             at = gra.find("\nL,", at + 1))
            ++line_records;
        TempDir dir;
        dir.write("IN.GRA", gra);
        ASSERT_EQ(run_gra2svg(dir, {"IN.GRA", "OUT.svg"}).status, 0);
        std::vector<Attributes> lines = elements(dir.read("OUT.svg"), "line");
        // Without a lower limit, a drawing with no line records and a picture with no lines would
        // agree at zero and prove nothing.
        EXPECT_GT(line_records, 30u) << c.file;
        EXPECT_EQ(lines.size(), line_records) << c.file;
        std::size_t dashed = 0;
        // count on a map is 0 or 1, so the sum is the number of lines that carry a dash pattern.
        for (const Attributes& line : lines)
            dashed += line.count("stroke-dasharray");
        EXPECT_EQ(dashed, c.dashed) << c.file;
    }
}

TEST(Gra2svg, FailsOnWhatItCannotReadOrWrite)
{
    struct Case {
        std::vector<std::string> args;
        std::string named; // the file the message names
    } cases[] = {
        {{"MISSING.GRA", "OUT.svg"}, "MISSING.GRA"},
        {{"SUB", "OUT.svg"}, "SUB"},                 // a directory
        {{"IN.GRA", "NODIR/OUT.svg"}, "NODIR/OUT.svg"},
        {{"IN.GRA"}, ""},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case keeps an OUT.svg left by one case from affecting the
        // check in the next.
        TempDir dir;
        dir.write("IN.GRA", "%Ngraph GRAF\r\n%Creator: test\r\nL,4,0,0,1,1,\r\n");
        // On POSIX systems a directory can be opened for reading and fails only when it is read,
        // so SUB covers a failure that MISSING.GRA does not reach.
        mkdir(dir.file("SUB").c_str(), 0755);
        RunResult run = run_gra2svg(dir, c.args);
        EXPECT_NE(run.status, 0) << c.args[0];
        EXPECT_NE(run.err, "") << c.args[0];
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // A failed run must not leave a picture behind, not even an empty one.
        EXPECT_FALSE(dir.exists("OUT.svg")) << c.args[0];
    }
}

} // namespace
