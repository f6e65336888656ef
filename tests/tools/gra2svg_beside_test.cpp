// gra2svg --beside: the drawing before and after the conversion, the
// records the conversion added or rewrote in the highlight colour, with a
// legend, and every line at least one pixel wide.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/svg_elements.h"

namespace {

constexpr const char* highlight = "rgb(230,0,126)";

const std::string header = " Ngraph GRA file\r\n%Creator: test\r\nI,5,0,0,21000,29700,10000,\r\n";

// The two inner pictures of a --beside picture: the part of the document
// from the start of each to its end.
std::vector<std::string> panels(const std::string& svg)
{
    std::vector<std::string> result;
    std::size_t at = svg.find("<svg x=");
    while (at != std::string::npos) {
        std::size_t end = svg.find("</svg>", at);
        result.push_back(svg.substr(at, end - at));
        at = svg.find("<svg x=", end);
    }
    return result;
}

bool lit(const Attributes& a)
{
    auto is = [&](const char* name) { return a.count(name) && a.at(name) == highlight; };
    return is("stroke") || is("fill");
}

std::size_t lit_count(const std::string& svg, const std::string& element)
{
    std::vector<Attributes> found = elements_of(svg, element);
    return static_cast<std::size_t>(std::count_if(found.begin(), found.end(), lit));
}

// Pixels to one unit of the picture.
double scale_of(const std::string& svg)
{
    Attributes root = elements_of(svg, "svg").at(0);
    std::string box = root.at("viewBox");
    double width = std::stod(box.substr(box.find(' ', box.find(' ') + 1)));
    return std::stod(root.at("width")) / width;
}

TEST(Gra2svgBeside, HighlightsWhatTheConversionAddedOrRewrote)
{
    TempDir dir;
    dir.write("before.gra", header + "A,3,0,20,0,\r\nL,4,0,0,1000,0,\r\nL,4,0,500,1000,500,\r\n"
                                     "M,2,0,900,\r\nS,-1,label,\r\n");
    // The second line rewritten as two, a text added; the rest kept.
    dir.write("after.gra", header + "A,3,0,20,0,\r\nL,4,0,0,1000,0,\r\nL,4,0,500,300,500,\r\n"
                                    "L,4,600,500,1000,500,\r\nM,2,0,900,\r\nS,-1,label,\r\n"
                                    "M,2,0,1200,\r\nS,-1,new,\r\n");
    RunResult run = run_gra2svg_in(dir, {"--beside", "before.gra", "after.gra", "both.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string svg = dir.read("both.svg");
    std::vector<std::string> sides = panels(svg);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(lit_count(sides[0], "line") + lit_count(sides[0], "text"), 0u) << sides[0];
    EXPECT_EQ(elements_of(sides[1], "line").size(), 3u);
    EXPECT_EQ(lit_count(sides[1], "line"), 2u) << sides[1];
    EXPECT_EQ(lit_count(sides[1], "text"), 1u) << sides[1];
    EXPECT_EQ(texts_of(sides[1]), (std::vector<std::string>{"label", "new"}));
    // The legend names the colour.
    std::size_t legend = svg.find("<g class=\"legend\">");
    ASSERT_NE(legend, std::string::npos) << svg;
    EXPECT_NE(svg.find(std::string("fill=\"") + highlight + "\"", legend), std::string::npos);
    EXPECT_NE(svg.find("records the conversion added or rewrote", legend), std::string::npos);

    // Two drawings alike: nothing highlighted, no legend.
    run = run_gra2svg_in(dir, {"--beside", "before.gra", "before.gra", "same.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string same = dir.read("same.svg");
    EXPECT_EQ(same.find(highlight), std::string::npos);
    EXPECT_EQ(same.find("class=\"legend\""), std::string::npos);
}

TEST(Gra2svgBeside, EveryLineIsAtLeastOnePixelWide)
{
    TempDir dir;
    // A line 0.01 mm wide, one of no width, one 2 mm wide.
    dir.write("fig.gra", header + "A,3,0,1,0,\r\nL,4,0,0,1000,0,\r\nA,3,0,0,0,\r\n"
                                  "L,4,0,100,1000,100,\r\nA,3,0,200,0,\r\nL,4,0,200,1000,200,\r\n");
    RunResult run = run_gra2svg_in(dir, {"--beside", "fig.gra", "fig.gra", "both.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string svg = dir.read("both.svg");
    double pixel = 1 / scale_of(svg);
    std::vector<Attributes> lines = elements_of(svg, "line");
    ASSERT_EQ(lines.size(), 6u);
    for (const Attributes& line : lines)
        EXPECT_GE(std::stod(line.at("stroke-width")), pixel * (1 - 1e-9)) << line.at("y1");
    EXPECT_EQ(lines[2].at("stroke-width"), "200");

    // Alone, a picture keeps the widths as they are, as Ngraph draws them.
    run = run_gra2svg_in(dir, {"fig.gra", "one.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(elements_of(dir.read("one.svg"), "line").at(0).at("stroke-width"), "1");
}

TEST(Gra2svgBeside, TheExampleAndItsConversion)
{
    TempDir dir;
    std::string example = read_file(EXAMPLES_DIR "/demo.gra");
    dir.write("before.gra", example);
    dir.write("demo.gra", example);
    RunResult converted = run_striper(dir, {"demo.gra"});
    ASSERT_NE(dir.read("demo.gra"), example) << converted.out;
    RunResult run = run_gra2svg_in(dir, {"--beside", "before.gra", "demo.gra", "both.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> sides = panels(dir.read("both.svg"));
    ASSERT_EQ(sides.size(), 2u);
    // The dashed grid lines became solid segments, each drawn highlighted;
    // the labels and the data are drawn in both, not highlighted.
    std::size_t lit_lines = lit_count(sides[1], "line");
    EXPECT_GT(lit_lines, 200u);
    EXPECT_EQ(lit_count(sides[1], "path"), 0u);
    EXPECT_EQ(lit_count(sides[1], "text"), 0u);
    EXPECT_EQ(texts_of(sides[0]), texts_of(sides[1]));
    EXPECT_GT(texts_of(sides[1]).size(), 30u);
    std::size_t before_dashed = 0;
    for (const Attributes& line : elements_of(sides[0], "line"))
        before_dashed += line.count("stroke-dasharray");
    EXPECT_EQ(before_dashed, 22u); // the grid lines of both graphs
    for (const Attributes& line : elements_of(sides[1], "line"))
        EXPECT_EQ(line.count("stroke-dasharray"), 0u);
}

TEST(Gra2svgBeside, TheReadmePictureIsThatOfTheExample)
{
    // docs/demo-beside.svg is what examples/run-demo draws: the example as
    // before.gra and its conversion as demo.gra, beside each other, with
    // the font table that Ngraph ships.
    TempDir dir;
    std::string example = read_file(EXAMPLES_DIR "/demo.gra");
    dir.write("before.gra", example);
    dir.write("demo.gra", example);
    dir.write("fonts.ini", shipped_fonts_ini);
    run_striper(dir, {"demo.gra"});
    RunResult run = run_gra2svg_in(
        dir, {"--ngraph-ini", "fonts.ini", "--beside", "before.gra", "demo.gra", "beside.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(same_text(dir.read("beside.svg"), read_file(EXAMPLES_DIR "/../docs/demo-beside.svg")))
        << "run examples/run-demo and copy scratch/demo/beside.svg to docs/demo-beside.svg";
}

} // namespace
