// gra2svg: the preview picture of a drawing: what each record draws, the
// picture's frame, two drawings side by side, and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/svg_elements.h"

namespace {

// Draws a drawing made of the two header records and body; the picture's
// lines.
std::vector<Attributes> drawn_lines(const std::string& body, std::string* svg_out = nullptr)
{
    TempDir dir;
    dir.write("IN.GRA", "%Ngraph GRAF\r\n%Creator: test\r\n" + body);
    RunResult run = run_gra2svg_in(dir, {"IN.GRA", "OUT.svg"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string svg = dir.read("OUT.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    if (svg_out)
        *svg_out = svg;
    return elements_of(svg, "line");
}

std::string end_points(const Attributes& line)
{
    auto get = [&](const char* name) {
        auto i = line.find(name);
        return i == line.end() ? std::string("-") : i->second;
    };
    return get("x1") + "," + get("y1") + " " + get("x2") + "," + get("y2");
}

std::string dashes(const Attributes& line)
{
    auto i = line.find("stroke-dasharray");
    return i == line.end() ? "solid" : i->second;
}

TEST(Gra2svg, DrawsEachLineWithTheDashOfTheAttributeInForce)
{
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
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(end_points(lines[i]), expected[i].points) << "line " << i;
        EXPECT_EQ(dashes(lines[i]), expected[i].dashes) << "line " << i;
        EXPECT_EQ(lines[i]["stroke-width"], expected[i].width) << "line " << i;
    }
}

TEST(Gra2svg, LinesComeOnlyFromLineRecordsAfterTheHeaders)
{
    // Header records are never drawn, even when they read like lines; other
    // records and line records without four numbers draw no line; LF alone
    // ends a record too.
    TempDir dir;
    dir.write("IN.GRA", "L,4,0,0,9,9,\nL,4,0,0,8,8,\n"
                        "B,5,0,0,50,50,1,\n"
                        "M,2,10,10,\n"
                        "L,4,1,2,\n"
                        "L,4,1,x,3,4,\n"
                        " L,4,1,2,3,4,\n"
                        "l,4,5,6,7,8,\n"
                        "L,4,+20,30 , 40,50,\n");
    ASSERT_EQ(run_gra2svg_in(dir, {"IN.GRA", "OUT.svg"}).status, 0);
    std::vector<Attributes> lines = elements_of(dir.read("OUT.svg"), "line");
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
    for (std::size_t i = 0; i < 4; ++i) {
        double width = std::stod(lines[i]["stroke-width"]);
        EXPECT_GT(width, 0) << "line " << i;
        EXPECT_LT(width, 40) << "line " << i;
    }
    EXPECT_EQ(lines[4]["stroke-width"], "40");
    EXPECT_EQ(dashes(lines[4]), "30 70");
    EXPECT_EQ(lines[4]["stroke"], "rgb(255,0,0)");
    EXPECT_EQ(lines[0].count("stroke"), 0u); // black comes from the group
}

TEST(Gra2svg, PictureShowsEveryLineWithAMargin)
{
    std::string svg;
    std::vector<Attributes> lines = drawn_lines("L,4,-500,200,300,200,\r\n"
                                                "L,4,0,-100,0,900,\r\n",
                                                &svg);
    ASSERT_EQ(lines.size(), 2u);
    std::vector<Attributes> roots = elements_of(svg, "svg");
    ASSERT_EQ(roots.size(), 1u);
    std::istringstream box(roots[0]["viewBox"]);
    double left, top, width, height;
    ASSERT_TRUE(box >> left >> top >> width >> height) << roots[0]["viewBox"];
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
        {TEST_DATA_DIR "/demo.gra", 14},
        {TEST_DATA_DIR "/demo.out.gra", 6},
    };
    for (const Case& c : cases) {
        std::string gra = read_file(c.file);
        ASSERT_FALSE(gra.empty()) << c.file;
        std::size_t line_records = 0;
        for (std::size_t at = gra.find("\nL,"); at != std::string::npos;
             at = gra.find("\nL,", at + 1))
            ++line_records;
        TempDir dir;
        dir.write("IN.GRA", gra);
        ASSERT_EQ(run_gra2svg_in(dir, {"IN.GRA", "OUT.svg"}).status, 0);
        std::vector<Attributes> lines = elements_of(dir.read("OUT.svg"), "line");
        EXPECT_GT(line_records, 30u) << c.file;
        EXPECT_EQ(lines.size(), line_records) << c.file;
        std::size_t dashed = 0;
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
        TempDir dir;
        dir.write("IN.GRA", "%Ngraph GRAF\r\n%Creator: test\r\nL,4,0,0,1,1,\r\n");
        mkdir(dir.file("SUB").c_str(), 0755);
        RunResult run = run_gra2svg_in(dir, c.args);
        EXPECT_NE(run.status, 0) << c.args[0];
        EXPECT_NE(run.err, "") << c.args[0];
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(dir.exists("OUT.svg")) << c.args[0];
    }
}

// The part of a picture that holds the drawing (after the page), less its
// clip paths.
std::string drawing_part(const std::string& svg)
{
    std::size_t at = svg.find("<g fill=\"none\"");
    return at == std::string::npos ? "" : without_clip_paths(svg.substr(at));
}

// The picture of a drawing of these records, its fonts those of the table
// Ngraph ships.
std::string picture_of(const std::string& body, const std::vector<std::string>& options = {},
                       std::string* err = nullptr)
{
    TempDir dir;
    dir.write("IN.GRA", "%Ngraph GRAF\r\n%Creator: test\r\n" + body);
    dir.write("fonts.ini", shipped_fonts_ini);
    std::vector<std::string> args = {"--ngraph-ini", "fonts.ini"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"IN.GRA", "OUT.svg"});
    RunResult run = run_gra2svg_in(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    if (err)
        *err = run.err;
    else
        EXPECT_EQ(run.err, "");
    return dir.read("OUT.svg");
}

std::vector<double> numbers_in(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> result;
    for (double value; in >> value;)
        result.push_back(value);
    return result;
}

class Gra2svgRecord : public testing::TestWithParam<ElementCase> {};

TEST_P(Gra2svgRecord, DrawsItsElement)
{
    expect_element(drawing_part(picture_of(GetParam().records)), GetParam());
}

const ElementCase record_cases[] = {
    {"Line", "A,3,0,5,0,\r\nL,4,10,20,30,40,\r\n", "line",
     {{"x1", "10"}, {"y1", "20"}, {"x2", "30"}, {"y2", "40"}, {"stroke-width", "5"}}},
    // A run of line-to records from the current point is one path, so its
    // dashes run on round the corners.
    {"MoveAndLineTo", "A,3,2,5,0,\r\nM,2,10,20,\r\nT,2,30,40,\r\nT,2,50,20,\r\n", "path",
     {{"d", "M10 20 L30 40 L50 20"}, {"stroke-dasharray", "100 50"}, {"stroke-width", "5"}}},
    {"LineToAfterALineToStartsFromItsEnd", "M,2,1,2,\r\nT,2,3,4,\r\nA,3,0,7,0,\r\nT,2,5,6,\r\n",
     "path", {{"d", "M1 2 L3 4"}}},
    {"Circle", "A,3,0,5,0,\r\nC,4,100,200,50,0,\r\n", "circle",
     {{"cx", "100"}, {"cy", "200"}, {"r", "50"}, {"stroke-width", "5"}, {"fill", ""}}},
    // Without G records a filled shape takes the colour of O (2: green).
    {"FilledCircleInTheFillColour", "O,1,2,\r\nA,3,0,5,4,\r\nC,4,100,200,50,1,\r\n", "circle",
     {{"fill", "rgb(0,255,0)"}, {"stroke", "none"}}},
    {"Ellipse", "C,7,100,200,50,30,0,3600,0,\r\n", "ellipse",
     {{"cx", "100"}, {"cy", "200"}, {"rx", "50"}, {"ry", "30"}}},
    // Angles in 0.1 degree, counter-clockwise from the right as seen on
    // the page (y grows downwards).
    {"Arc", "A,3,0,5,0,\r\nC,7,100,200,50,30,0,900,0,\r\n", "path",
     {{"d", "M150 200 A50 30 0 0 0 100 170"}, {"stroke-width", "5"}}},
    {"FilledArcIsASlice", "G,3,0,0,255,\r\nC,7,100,200,50,50,900,-1800,1,\r\n", "path",
     {{"d", "M100 200 L100 150 A50 50 0 0 1 100 250 Z"}, {"fill", "rgb(0,0,255)"}}},
    {"Box", "A,3,1,5,0,\r\nB,5,300,400,100,200,0,\r\n", "rect",
     {{"x", "100"}, {"y", "200"}, {"width", "200"}, {"height", "200"},
      {"stroke-dasharray", "30 70"}}},
    // Before any O record a filled shape takes the line colour (4: red).
    {"FilledBox", "A,3,0,5,4,\r\nB,5,0,0,10,20,1,\r\n", "rect",
     {{"fill", "rgb(255,0,0)"}, {"stroke", "none"}, {"width", "10"}}},
    {"ThreeBitLineColour", "A,3,0,5,1,\r\nL,4,0,0,1,1,\r\n", "line", {{"stroke", "rgb(0,0,255)"}}},
    // A drawing with G records takes every colour from them.
    {"GColourOverThreeBitColours", "A,3,0,5,4,\r\nG,3,0,128,0,\r\nA,3,0,5,4,\r\nL,4,0,0,1,1,\r\n",
     "line", {{"stroke", "rgb(0,128,0)"}}},
    {"LineCap", "A,4,0,5,0,1,\r\nL,4,0,0,1,1,\r\n", "line", {{"stroke-linecap", "round"}}},
    // Text before any font record: 10 points of 2540/72 units; the comma
    // inside is text, the closing one is not.
    {"Text", "M,2,100,200,\r\nS,-1,Hello, world,\r\n", "text",
     {{"x", "100"}, {"y", "200"}, {"font-size", "352.77777777777777"}, {"fill", "rgb(0,0,0)"},
      {"stroke", "none"}, {"transform", ""}},
     "Hello, world"},
    // A font name in place of the number: its size in 1/100 point (9 and
    // 12 points), its face that of the font name it stands for in Ngraph's
    // table.
    {"FontByName", "F,6,Helvetica,900,0,0,0,0,\r\nM,2,1,2,\r\nS,-1,A,\r\n", "text",
     {{"font-size", "317.5"}, {"font-family", "Liberation Sans"}}, "A"},
    {"FontByName2", "F,2,Gothic,1200,\r\nM,2,1,2,\r\nS,-1,A,\r\n", "text",
     {{"font-size", "423.33333333333337"}, {"font-family", "Liberation Sans"}}, "A"},
    // Font 0 style 3, TimesBoldItalic: Serif bold italic; 12 points,
    // colour 4 red, direction 1 a quarter turn counter-clockwise about the
    // start.
    {"FontByNumber", "F,6,0,3,12,0,4,1,\r\nM,2,10,20,\r\nS,-1,Up,\r\n", "text",
     {{"font-family", "Liberation Serif"}, {"font-weight", "bold"},
      {"font-style", "italic"}, {"font-size", "423.33333333333337"}, {"fill", "rgb(255,0,0)"},
      {"transform", "rotate(-90 10 20)"}},
     "Up"},
    {"TextInTheGColour", "G,3,1,2,3,\r\nF,6,4,0,8,0,7,0,\r\nM,2,0,0,\r\nS,-1,x,\r\n", "text",
     {{"fill", "rgb(1,2,3)"}, {"font-family", "Liberation Mono"}}, "x"},
    {"TextThatXmlEscapes", "M,2,0,0,\r\nS,-1,a<b & \"c\",\r\n", "text", {},
     "a&lt;b &amp; &quot;c&quot;"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Gra2svgRecord, testing::ValuesIn(record_cases),
                         case_name<ElementCase>);

TEST(Gra2svg, ViewportMovesTheOriginAndClipsWhenAsked)
{
    // V,4 moves the origin and does not clip (as Ngraph draws it); V,5 with
    // a last value of 1 clips too, with 0 it does not.
    std::string svg = picture_of("V,4,1000,2000,3000,2500,\r\nL,4,0,0,10,10,\r\n"
                                 "V,5,1000,2000,3000,2500,1,\r\nL,4,3,3,4,4,\r\n"
                                 "V,5,0,0,500,500,0,\r\nL,4,1,1,2,2,\r\n");
    // The clip rectangle is in the drawing's coordinates, the lines in the
    // viewport's.
    std::vector<Attributes> clips = elements_of(svg, "clipPath");
    ASSERT_EQ(clips.size(), 1u);
    std::vector<Attributes> rects = elements_of(svg.substr(svg.find("<clipPath")), "rect");
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0]["x"], "1000");
    EXPECT_EQ(rects[0]["y"], "2000");
    EXPECT_EQ(rects[0]["width"], "2000");
    EXPECT_EQ(rects[0]["height"], "500");
    std::string drawing = drawing_part(svg);
    EXPECT_NE(drawing.find(">\n<g transform=\"translate(1000 2000)\">\n<line x1=\"0\" y1=\"0\""),
              std::string::npos)
        << drawing;
    std::string group = "<g clip-path=\"url(#" + clips[0]["id"] + ")\">\n"
                        "<g transform=\"translate(1000 2000)\">\n<line x1=\"3\" y1=\"3\"";
    EXPECT_NE(drawing.find(group), std::string::npos) << drawing;
    // A viewport ends the one before it; its clip path stands before its
    // group.
    EXPECT_NE(svg.find("</g>\n<clipPath id=\"" + clips[0]["id"] + "\""), std::string::npos) << svg;
    std::size_t third = drawing.find("<line x1=\"1\"");
    ASSERT_NE(third, std::string::npos);
    EXPECT_EQ(drawing.substr(third - 10, 10), "</g>\n</g>\n") << drawing;
}

TEST(Gra2svg, ShiftJisTextBecomesUtf8)
{
    // 周波数 in K; in S a half-width katakana, a backslash (0x5C, written
    // as four: Ngraph takes backslashes away twice in an older text) and a
    // double-byte code that has no character.
    std::string svg = picture_of("M,2,0,0,\r\nK,-1,\x8E\xFC\x94\x67\x90\x94,\r\n"
                                 "M,2,0,500,\r\nS,-1,\xB1\\\\\\\\x\x85\x40,\r\n");
    std::vector<std::string> found = texts_of(svg);
    ASSERT_EQ(found.size(), 2u) << svg;
    EXPECT_EQ(found[0], "\xE5\x91\xA8\xE6\xB3\xA2\xE6\x95\xB0");
    EXPECT_EQ(found[1], "\xEF\xBD\xB1\\x\xEF\xBF\xBD");
    EXPECT_NE(svg.find("encoding=\"UTF-8\""), std::string::npos);
}

struct Frame {
    double left, top, width, height;
};

Frame frame_of(const std::string& svg)
{
    std::vector<Attributes> roots = elements_of(svg, "svg");
    EXPECT_FALSE(roots.empty());
    std::vector<double> box = numbers_in(roots.empty() ? "" : roots[0]["viewBox"]);
    EXPECT_EQ(box.size(), 4u);
    box.resize(4);
    return {box[0], box[1], box[2], box[3]};
}

TEST(Gra2svg, PictureIsThePageWhenThereIsOne)
{
    std::string svg = picture_of("I,5,0,0,21000,29700,10000,\r\nL,4,4000,3000,5200,3000,\r\n");
    EXPECT_EQ(elements_of(svg, "svg")[0]["viewBox"], "0 0 21000 29700");
    EXPECT_EQ(elements_of(svg, "svg")[0]["width"], "566");
    EXPECT_EQ(elements_of(svg, "svg")[0]["height"], "800");
    std::vector<Attributes> page = elements_of(svg, "rect");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page[0]["class"], "page");
    EXPECT_EQ(page[0]["width"], "21000");
    EXPECT_EQ(page[0]["fill"], "white");

    // Only the width given: A4 proportions.
    Frame a5 = frame_of(picture_of("I,3,0,0,14800,\r\nL,4,0,0,1,1,\r\n"));
    EXPECT_EQ(a5.width, 14800);
    EXPECT_NEAR(a5.height, 14800 * 297.0 / 210, 1e-6);

    // The drawing's coordinates hold the margins and the zoom already (its
    // viewports carry them): the margins are taken off, as Ngraph draws it,
    // and the zoom is not applied again.
    svg = picture_of("I,5,1000,500,21000,29700,5000,\r\nL,4,0,0,1,1,\r\n");
    EXPECT_NE(svg.find("<g fill=\"none\" stroke=\"black\" stroke-linecap=\"butt\" "
                       "stroke-miterlimit=\"10\" transform=\"translate(-1000 -500)\">"),
              std::string::npos)
        << svg;
    EXPECT_EQ(svg.find("scale("), std::string::npos);

    // --crop: what is drawn, though there is a page.
    Frame crop = frame_of(
        picture_of("I,5,0,0,21000,29700,10000,\r\nL,4,4000,3000,5200,3500,\r\n", {"--crop"}));
    EXPECT_LT(crop.left, 4000);
    EXPECT_GT(crop.left + crop.width, 5200);
    EXPECT_LT(crop.width, 2000);
    EXPECT_LT(crop.top, 3000);
    EXPECT_GT(crop.top + crop.height, 3500);
}

TEST(Gra2svg, PictureWithoutAPageHoldsTheTextToo)
{
    // Text reaches above its baseline and along it beyond the last line.
    Frame frame = frame_of(picture_of("L,4,0,0,100,100,\r\nM,2,1000,1000,\r\n"
                                      "S,-1,WIDE TEXT,\r\n"
                                      "F,6,1,0,10,0,0,1,\r\nM,2,-200,500,\r\nS,-1,Up,\r\n"));
    EXPECT_GT(frame.left + frame.width, 1300);
    EXPECT_LT(frame.top, 1000 - 40);
    EXPECT_GT(frame.top + frame.height, 1000);
    // The turned text runs upwards from (-200, 500) and lies right of it.
    EXPECT_LT(frame.left, -200 - 40);
}

TEST(Gra2svg, BesideDrawsBothAtOneScaleUnderTheirNames)
{
    TempDir dir;
    dir.write("before.gra", "%Ngraph GRAF\r\n%Creator: test\r\nI,5,0,0,21000,29700,10000,\r\n"
                            "V,5,0,0,21000,29700,1,\r\nA,3,1,5,0,\r\nL,4,0,0,900,900,\r\n");
    dir.write("after.gra", "%Ngraph GRAF\r\n%Creator: test\r\nI,5,0,0,10500,14850,10000,\r\n"
                           "V,5,0,0,10500,14850,1,\r\nL,4,0,0,30,30,\r\n");
    RunResult run = run_gra2svg_in(dir, {"--beside", "before.gra", "AFTER.GRA", "both.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    std::string svg = dir.read("both.svg");
    std::vector<Attributes> svgs = elements_of(svg, "svg");
    ASSERT_EQ(svgs.size(), 3u) << svg;
    std::vector<Frame> views;
    for (std::size_t i = 1; i < 3; ++i) {
        std::vector<double> box = numbers_in(svgs[i]["viewBox"]);
        ASSERT_EQ(box.size(), 4u);
        // One unit of the drawing is one unit of the picture in both.
        EXPECT_EQ(std::stod(svgs[i]["width"]), box[2]);
        EXPECT_EQ(std::stod(svgs[i]["height"]), box[3]);
        views.push_back({std::stod(svgs[i]["x"]), std::stod(svgs[i]["y"]), box[2], box[3]});
    }
    EXPECT_EQ(views[0].width, 21000);
    EXPECT_EQ(views[1].width, 10500);
    EXPECT_GT(views[1].left, views[0].left + views[0].width);
    EXPECT_EQ(views[0].top, views[1].top);

    std::vector<Attributes> titles;
    for (const Attributes& t : elements_of(svg, "text"))
        if (t.count("class") && t.at("class") == "name")
            titles.push_back(t);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(texts_of(svg)[0], "before.gra");
    EXPECT_EQ(texts_of(svg)[1], "AFTER.GRA"); // as the user named it
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(std::stod(titles[i]["x"]), views[i].left);
        EXPECT_LT(std::stod(titles[i]["y"]), views[i].top);
    }
    // Each drawing's clip has an id of its own.
    std::vector<Attributes> clips = elements_of(svg, "clipPath");
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_NE(clips[0]["id"], clips[1]["id"]);
    EXPECT_NE(svg.find("url(#" + clips[1]["id"] + ")"), std::string::npos);
}

TEST(Gra2svg, SaysWhichRecordsWereNotDrawn)
{
    std::string err;
    // The box is drawn; the rest is not.
    std::string svg = picture_of("X,1,2,\r\nX,0,\r\nq,0,\r\n,L,4,0,0,1,1,\r\nL,4,1,2,\r\n"
                                 "B,5,0,0,9,9,0,\r\nE,0,\r\n"
                                 "L,4,0,0,1,1,\r\nZ,0,\r\n",
                                 {}, &err);
    EXPECT_EQ(err, "gra2svg: IN.GRA: not drawn, of no kind drawn: 1 record (no letter), 2 records X, "
                   "1 record q\n"
                   "gra2svg: IN.GRA: not drawn, values missing or bad: 1 record L\n"
                   "gra2svg: IN.GRA: not drawn, after the end record E: 2 records\n");
    EXPECT_TRUE(elements_of(svg, "line").empty());

    // The drawing of the tool's golden test has only records that are drawn.
    TempDir dir;
    dir.write("demo.gra", read_file(TEST_DATA_DIR "/demo.gra"));
    RunResult run = run_gra2svg_in(dir, {"demo.gra", "demo.svg"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::string demo = dir.read("demo.svg");
    EXPECT_EQ(texts_of(demo).size(), 11u);
    // Its marks are boxes in the red of their data line.
    std::vector<Attributes> marks = elements_of(drawing_part(demo), "rect");
    ASSERT_EQ(marks.size(), 3u);
    for (Attributes& mark : marks)
        EXPECT_EQ(mark["fill"], "rgb(255,0,0)");
}

TEST(Gra2svg, CountsRecordsOfManyUnknownLettersWithoutHoldingThemAll)
{
    // The first 32 letters each on their own; the rest, and a letter too
    // long to show, together.
    std::string body, expected = "gra2svg: IN.GRA: not drawn, of no kind drawn: ";
    std::vector<std::string> letters;
    for (int i = 0; i < 40; ++i)
        letters.push_back("X" + std::to_string(100 + i));
    for (const std::string& letter : letters)
        body += letter + ",0,\r\n";
    body += std::string(40, 'Q') + ",0,\r\nL,4,0,0,1,1,\r\n";
    std::sort(letters.begin(), letters.begin() + 32);
    for (int i = 0; i < 32; ++i)
        expected += std::string(i == 0 ? "" : ", ") + "1 record " + letters[static_cast<std::size_t>(i)];
    expected += ", 9 records of other letters\n";
    std::string err;
    picture_of(body, {}, &err);
    EXPECT_EQ(err, expected);
}

struct CutCase {
    const char* name;
    std::string body; // after the two header records
    std::string said; // standard error, whole
};

TEST(Gra2svg, SaysWhereADrawingEndsInsideARecord)
{
    const std::string cut = "gra2svg: IN.GRA: warning: the drawing ends inside the record of line 4, "
                            "which may be cut short\n";
    const CutCase cases[] = {
        // Cut short where a value is missing: not drawn, and where.
        {"ValuesMissing", "L,4,0,0,1,1,\r\nL,4,0,0,1",
         "gra2svg: IN.GRA: not drawn, values missing or bad: 1 record L\n" + cut},
        // A record that looks whole may still have lost its last digits.
        {"LooksWhole", "L,4,0,0,1,1,\r\nL,4,0,0,1,1", cut},
        {"InsideAText", "L,4,0,0,1,1,\r\nS,-1,text", cut},
        // An end record, or DOS's end-of-file mark, needs no line end.
        {"EndRecord", "L,4,0,0,1,1,\r\nE,0,", ""},
        {"EndOfFileMark", "L,4,0,0,1,1,\r\n\x1A",
         "gra2svg: IN.GRA: not drawn, of no kind drawn: 1 record \\x1A\n"},
        {"Whole", "L,4,0,0,1,1,\r\n", ""},
    };
    for (const CutCase& c : cases) {
        std::string err;
        picture_of(c.body, {}, &err);
        EXPECT_EQ(err, c.said) << c.name;
    }
}

TEST(Gra2svg, SkipsARecordTooLongToDrawAndSaysWhichLine)
{
    // A polyline of more than 16 MiB: not read into memory, not drawn; the
    // records around it are.
    std::string points;
    const std::size_t count = 4'500'000;
    points.reserve(count * 4 + 32);
    for (std::size_t i = 0; i < count; ++i)
        points += "1,2,";
    std::string err;
    std::string svg = picture_of("L,4,0,0,1,1,\r\nR," + std::to_string(2 * count + 1) + "," +
                                     std::to_string(count) + "," + points + "\r\nL,4,5,6,7,8,\r\n",
                                 {}, &err);
    EXPECT_EQ(err, "gra2svg: IN.GRA: not drawn, longer than 16 MiB: 1 record (line 4)\n");
    EXPECT_EQ(elements_of(svg, "line").size(), 2u);
    EXPECT_TRUE(elements_of(svg, "path").empty());
}

TEST(Gra2svg, ReadsStandardInputAsAFile)
{
    // Standard input is read twice, as a file is: the picture is the same.
    TempDir dir;
    std::string drawing = read_file(TEST_DATA_DIR "/demo.gra");
    dir.write("demo.gra", drawing);
    RunResult from_file = run_gra2svg_in(dir, {"demo.gra", "-"});
    Launch piped;
    piped.argv = {GRA2SVG_BINARY, "-", "-"};
    piped.input = drawing;
    RunResult from_input = run_program(dir, piped);
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    ASSERT_EQ(from_input.status, 0) << from_input.err;
    EXPECT_TRUE(same_text(from_input.out, from_file.out));
}

TEST(Gra2svg, AWrongNumberOfNamesSaysWhatTheNamesAre)
{
    struct Case {
        std::vector<std::string> args;
        std::string said; // the first line of standard error
    } cases[] = {
        {{}, "gra2svg: takes two names, the drawing and the picture (IN.GRA OUT.svg), not 0"},
        {{"IN.GRA"}, "gra2svg: takes two names, the drawing and the picture (IN.GRA OUT.svg), not 1"},
        {{"IN.GRA", "B.GRA", "OUT.svg"},
         "gra2svg: takes two names, the drawing and the picture (IN.GRA OUT.svg), not 3; two "
         "drawings side by side need --beside"},
        {{"--beside", "IN.GRA", "OUT.svg"},
         "gra2svg: --beside takes three names, the drawing before, the drawing after and the "
         "picture (BEFORE.GRA AFTER.GRA OUT.svg), not 2"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        RunResult run = run_gra2svg_in(dir, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.said);
        EXPECT_NE(run.err.find("\nusage: gra2svg"), std::string::npos) << run.err;
    }
}

TEST(Gra2svg, CommandLineManners)
{
    TempDir dir;
    std::string drawing = "%Ngraph GRAF\r\n%Creator: test\r\nL,4,0,0,1,1,\r\n";
    dir.write("IN.GRA", drawing);

    RunResult help = run_gra2svg_in(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: gra2svg", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--beside"), std::string::npos);
    EXPECT_EQ(help.err, "");

    RunResult version = run_gra2svg_in(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("gra2svg \\(striper\\) [0-9.]+\n")))
        << version.out;

    // "-" is standard output; nothing is written in the directory.
    RunResult out = run_gra2svg_in(dir, {"IN.GRA", "-"});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out.rfind("<?xml", 0), 0u);
    EXPECT_NE(out.out.find("</svg>"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"IN.GRA"});

    // --point sets the size of a point in drawing units.
    dir.write("TEXT.GRA", "%Ngraph GRAF\r\n%Creator: test\r\nF,6,1,0,9,0,0,0,\r\nS,-1,A,\r\n");
    RunResult point = run_gra2svg_in(dir, {"--point", "35.28", "TEXT.GRA", "-"});
    EXPECT_EQ(point.status, 0) << point.err;
    ASSERT_FALSE(elements_of(point.out, "text").empty());
    EXPECT_EQ(elements_of(point.out, "text")[0]["font-size"], "317.52");

    // Wrong use: the usage on standard error, status 2, no picture.
    std::vector<std::vector<std::string>> wrong = {
        {},
        {"--bogus", "IN.GRA", "OUT.svg"},
        {"--beside", "IN.GRA", "OUT.svg"},
        {"IN.GRA", "IN.GRA", "OUT.svg"},
        {"--point", "0", "IN.GRA", "OUT.svg"},
        {"IN.GRA", "OUT.svg", "--point"},
    };
    for (const std::vector<std::string>& args : wrong) {
        RunResult run = run_gra2svg_in(dir, args);
        std::string shown = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_NE(run.err.find("usage: gra2svg"), std::string::npos) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_FALSE(dir.exists("OUT.svg")) << shown;
    }
}

TEST(Gra2svg, FindsInputNamesBlindToCase)
{
    TempDir dir;
    auto drawing = [](const std::string& x) {
        return "%Ngraph GRAF\r\n%Creator: test\r\nL,4," + x + ",0,1,1,\r\n";
    };
    mkdir(dir.file("Sub").c_str(), 0755);
    dir.write("Sub/Fig1.Gra", drawing("1"));
    dir.write("fig2.gra", drawing("2"));
    dir.write("Fig2.gra", drawing("3"));
    struct Case {
        std::string name, x1;
    } cases[] = {
        {"SUB/FIG1.GRA", "1"},
        {"sub\\fig1.gra", "1"},  // a backslash separates too
        {"fig2.gra", "2"},       // the exact spelling first
        {"FIG2.GRA", "3"},       // else the first in byte order
    };
    for (const Case& c : cases) {
        RunResult run = run_gra2svg_in(dir, {c.name, "-"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::vector<Attributes> lines = elements_of(run.out, "line");
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0]["x1"], c.x1) << c.name;
    }
    RunResult missing = run_gra2svg_in(dir, {"SUB/NONE.GRA", "-"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "gra2svg: cannot read SUB/NONE.GRA: No such file or directory\n");
}

} // namespace
