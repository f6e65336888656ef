// gra2svg's picture of the example drawing as a real renderer draws it:
// rsvg-convert makes a PNG, read here, and pixels at known places of the
// drawing are looked at.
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
    std::string drawing; // a file of the example or the tests' data
};

void PrintTo(const DemoCase& c, std::ostream* os)
{
    *os << c.name;
}

class Gra2svgRendered : public testing::TestWithParam<DemoCase> {
protected:
    // The example drawing drawn by gra2svg --crop and rendered at twice the
    // picture's size (about one pixel to 1.2 drawing units).
    void render(Rendered& rendered)
    {
        std::optional<std::string> rsvg = on_path("rsvg-convert");
        if (!rsvg)
            GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin), "
                            "so the rendered picture is not looked at";
        TempDir dir;
        dir.write("demo.gra", read_file(GetParam().drawing));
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
    auto dark = [](Pixel p) { return p.dark(); };
    auto not_light = [](Pixel p) { return !p.light(); };
    auto red = [](Pixel p) { return p.red_ink(); };

    // The grid line at x = 4300, from y = 3000 down, in short dashes (30 of
    // every 100 units): dashes at 3300-3330 and 3400-3430, gaps between.
    for (double y : {3315.0, 3415.0})
        EXPECT_TRUE(r.any_near(4300, y, 3, dark)) << "no dash at y " << y;
    for (double y : {3355.0, 3465.0})
        EXPECT_FALSE(r.any_near(4300, y, 4, not_light)) << "no gap at y " << y;

    // "Frequency [kHz]", 9 points from (4450, 2700): ink in its box, none
    // above it or in front of it.
    EXPECT_GT(r.count(4450, 2655, 4860, 2712, dark), 100);
    EXPECT_EQ(r.count(4400, 2560, 4900, 2640, not_light), 0);
    EXPECT_EQ(r.count(4380, 2655, 4440, 2712, not_light), 0);

    // The data line is red and long-dashed (100 of every 150 units along
    // its first segment, from (4000, 3050) to (4200, 3150)); its marks are
    // red boxes.
    double along_x = 200 / std::hypot(200.0, 100.0), along_y = 100 / std::hypot(200.0, 100.0);
    EXPECT_TRUE(r.any_near(4000 + 50 * along_x, 3050 + 50 * along_y, 3, red)) << "no red dash";
    EXPECT_FALSE(r.any_near(4000 + 125 * along_x, 3050 + 125 * along_y, 3, red)) << "no red gap";
    EXPECT_GT(r.count(4585, 3365, 4615, 3395, red), 100) << "no red mark";
}

const DemoCase demo_cases[] = {
    {"Before", EXAMPLES_DIR "/demo.gra"},
    {"After", TEST_DATA_DIR "/demo.out.gra"},
};

INSTANTIATE_TEST_SUITE_P(Demo, Gra2svgRendered, testing::ValuesIn(demo_cases),
                         case_name<DemoCase>);

} // namespace
