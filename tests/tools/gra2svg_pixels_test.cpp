// gra2svg's picture of the example drawing, before and after the
// conversion, as a real renderer draws it: rsvg-convert makes a PNG, read
// here, and pixels at known places of the drawing are looked at.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "support/run_tool.h"
#include "tools/png.h"

namespace {

// --- The rendered picture, looked at in the drawing's coordinates.

struct Rendered {
    Image image;
    double left = 0, top = 0, width = 1, height = 1; // the picture's viewBox

    // Whether some pixel within reach of (x, y), in drawing units, is such.
    bool any_near(double x, double y, double reach, const std::function<bool(Pixel)>& such) const
    {
        return count(x - reach, y - reach, x + reach, y + reach, such) > 0;
    }

    // The number of such pixels in the box (x1, y1)-(x2, y2).
    int count(double x1, double y1, double x2, double y2,
              const std::function<bool(Pixel)>& such) const
    {
        int n = 0;
        for (int py = row(y1); py <= row(y2); ++py)
            for (int px = column(x1); px <= column(x2); ++px)
                if (px >= 0 && py >= 0 && px < image.width && py < image.height &&
                    such(image.at(px, py)))
                    ++n;
        return n;
    }

    int column(double x) const { return static_cast<int>((x - left) / width * image.width); }
    int row(double y) const { return static_cast<int>((y - top) / height * image.height); }
};

struct DemoCase {
    std::string name;
    bool converted; // the example after striper has been over it
};

using test_support::PrintTo;

class Gra2svgRendered : public testing::TestWithParam<DemoCase> {
protected:
    // The example drawing, before or after the conversion, drawn by gra2svg
    // --crop and rendered at twice the picture's size (about one pixel to
    // ten drawing units).
    void render(Rendered& rendered)
    {
        std::optional<std::string> rsvg = on_path("rsvg-convert");
        if (!rsvg)
            GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin), "
                            "so the rendered picture is not looked at";
        TempDir dir;
        dir.write("demo.gra", read_file(EXAMPLES_DIR "/demo.gra"));
        if (GetParam().converted) {
            RunResult run = run_striper(dir, {"demo.gra"});
            ASSERT_EQ(dir.entries(), std::vector<std::string>{"demo.gra"}) << run.out;
            ASSERT_NE(dir.read("demo.gra"), read_file(EXAMPLES_DIR "/demo.gra"));
        }
        Launch draw;
        draw.argv = {GRA2SVG_BINARY, "--crop", "demo.gra", "demo.svg"};
        RunResult drawn = run_program(dir, draw);
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        Launch convert;
        convert.argv = {*rsvg, "--zoom", "2", "--format", "png", "--output", "demo.png", "demo.svg"};
        RunResult converted = run_program(dir, convert);
        ASSERT_EQ(converted.status, 0) << converted.err;
        ASSERT_NO_THROW(rendered.image = read_png(dir.read("demo.png")));
        std::smatch box;
        std::string svg = dir.read("demo.svg");
        ASSERT_TRUE(std::regex_search(svg, box, std::regex("viewBox=\"([^\"]*)\"")));
        std::istringstream numbers(box[1]);
        ASSERT_TRUE(numbers >> rendered.left >> rendered.top >> rendered.width >> rendered.height);
        ASSERT_GT(rendered.image.width, 1000);
    }
};

TEST_P(Gra2svgRendered, DashesLabelsAndTheRedDataLineShow)
{
    Rendered r;
    render(r);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto dark = [](Pixel p) { return p.lightness() < 200; };
    auto not_light = [](Pixel p) { return !p.light(); };
    auto red = [](Pixel p) { return p.red_ink(); };

    // The upper graph's viewport has its origin at (3500, 4000). Its grid
    // line at x = 5500 runs down from y = 4000 in short dashes (30 of every
    // 100 units): dashes at 4100-4130 and 4200-4230, gaps between.
    for (double y : {4115.0, 4215.0})
        EXPECT_TRUE(r.any_near(5500, y, 10, dark)) << "no dash at y " << y;
    for (double y : {4165.0, 4265.0})
        EXPECT_FALSE(r.any_near(5500, y, 15, not_light)) << "no gap at y " << y;

    // The label "5" under that line, 10 points from (5380, 13450): ink in
    // its box, none above it (between it and the frame) or in front of it.
    EXPECT_GT(r.count(5390, 13250, 5590, 13440, dark), 30);
    EXPECT_EQ(r.count(5380, 13060, 5600, 13140, not_light), 0);
    EXPECT_EQ(r.count(5150, 13200, 5350, 13440, not_light), 0);

    // The data line is red and solid; its first mark is a red disc at
    // (3500, 8500), radius 90.
    for (double x : {3700.0, 3800.0, 3850.0})
        EXPECT_TRUE(r.any_near(x, 8500, 10, red)) << "no red line at x " << x;
    EXPECT_GT(r.count(3440, 8440, 3560, 8560, red), 40) << "no red mark";
}

const DemoCase demo_cases[] = {
    {"Before", false},
    {"After", true},
};

INSTANTIATE_TEST_SUITE_P(Demo, Gra2svgRendered, testing::ValuesIn(demo_cases),
                         case_name<DemoCase>);

} // namespace
