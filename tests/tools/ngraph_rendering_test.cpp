// gra2svg held to Ngraph's own rendering. Each drawing is made by Ngraph
// (ngp2 writing a plot file to GRA) or is an older-form drawing converted by
// striper; Ngraph renders it (a plot file that merges it, ngp2 -png) and so
// does gra2svg (rsvg-convert of its picture), both at one page and
// resolution. Almost all the ink of either picture has ink of the other
// within two pixels.
//
// All three programs run with one home directory of the test's own, where a
// case may put a user's Ngraph.ini, and with the fonts of the test's
// environment: FONTCONFIG_FILE and FONTCONFIG_PATH, where set, reach them
// all, so that a run can choose the fonts it is held to (.ci/run runs the
// cases with fewer fonts and with more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/run_tool.h"
#include "tools/png.h"

namespace {

constexpr int dpi = 100;
// How far apart ink of the two pictures may lie, in pixels.
constexpr int reach = 2;
// The share of either picture's ink that may have no counterpart.
constexpr double most_unmatched = 0.05;

enum class Source {
    ngraph_demo, // a plot file of Ngraph's demonstration, written to GRA by ngp2
    own_plot,    // a plot file of the tests' data, written to GRA by ngp2
    converted,   // an older-form drawing, converted by striper
};

struct DrawingCase {
    std::string name;
    Source source;
    std::string file;     // the plot file's or the drawing's path
    std::string ini = ""; // the user's Ngraph.ini, when the case has one
};

using test_support::PrintTo;

int darkness(const Pixel& p)
{
    return std::max({255 - p.red, 255 - p.green, 255 - p.blue});
}

// A pixel is ink when it is clearly not white. A counterpart may be
// fainter: a hairline that one renderer puts in one pixel the other may
// spread over two, neither of them dark.
bool ink(const Pixel& p)
{
    return darkness(p) > 96;
}
bool faint_ink(const Pixel& p)
{
    return darkness(p) > 24;
}

struct InkMap {
    int width = 0, height = 0;
    std::vector<int> sums; // (width + 1) × (height + 1) prefix sums of ink
    long total = 0;

    InkMap(const Image& image, int w, int h, bool (*such)(const Pixel&)) : width(w), height(h)
    {
        sums.assign(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int here = such(image.at(x, y)) ? 1 : 0;
                total += here;
                sums[index(x + 1, y + 1)] =
                    here + sums[index(x, y + 1)] + sums[index(x + 1, y)] - sums[index(x, y)];
            }
    }

    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * (width + 1) + x); }
    bool at(int x, int y) const { return count(x, y, x, y) > 0; }

    // The ink in the box (x1, y1)-(x2, y2), both corners included.
    int count(int x1, int y1, int x2, int y2) const
    {
        x1 = std::clamp(x1, 0, width - 1);
        x2 = std::clamp(x2, 0, width - 1);
        y1 = std::clamp(y1, 0, height - 1);
        y2 = std::clamp(y2, 0, height - 1);
        return sums[index(x2 + 1, y2 + 1)] - sums[index(x1, y2 + 1)] - sums[index(x2 + 1, y1)] +
               sums[index(x1, y1)];
    }
};

// The share of a's ink that has no faint ink of b within reach.
double unmatched(const InkMap& a, const InkMap& b)
{
    if (a.total == 0)
        return 0;
    long alone = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) && b.count(x - reach, y - reach, x + reach, y + reach) == 0)
                ++alone;
    return static_cast<double>(alone) / static_cast<double>(a.total);
}

void copy_file(const std::string& from, const TempDir& dir, const std::string& name)
{
    dir.write(name, read_file(from));
}

std::string base_name(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class NgraphRendering : public testing::TestWithParam<DrawingCase> {
protected:
    void SetUp() override
    {
        ngp2 = on_path("ngp2").value_or("");
        rsvg = on_path("rsvg-convert").value_or("");
        if (ngp2.empty())
            GTEST_SKIP() << "ngp2 is not installed (Debian package ngraph-gtk), so there is no "
                            "rendering of Ngraph's to hold gra2svg to";
        if (rsvg.empty())
            GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin), so "
                            "gra2svg's picture cannot be rendered";
        ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
        const DrawingCase& c = GetParam();
        if (!c.ini.empty()) {
            ASSERT_EQ(mkdir(dir.file("home/.Ngraph").c_str(), 0700), 0);
            copy_file(c.ini, dir, "home/.Ngraph/Ngraph.ini");
        }
    }

    // Runs a program in the test's directory, with the home of its own there
    // and the fonts of the test's environment.
    RunResult run_at_home(const std::string& program, const std::vector<std::string>& args,
                          bool errors_to_output = false)
    {
        Launch launch;
        launch.argv = {"/usr/bin/env", "HOME=" + dir.file("home"),
                       "XDG_RUNTIME_DIR=" + dir.file("home")};
        for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH"})
            if (const char* value = std::getenv(name))
                launch.argv.push_back(std::string(name) + "=" + value);
        launch.argv.push_back(program);
        launch.argv.insert(launch.argv.end(), args.begin(), args.end());
        launch.errors_to_output = errors_to_output;
        return run_program(dir, launch);
    }

    RunResult run_ngp2(const std::vector<std::string>& args)
    {
        return run_at_home(ngp2, args, true);
    }

    // The drawing of the case in the test's directory; its name.
    std::string make_drawing(const DrawingCase& c)
    {
        if (c.source == Source::converted) {
            copy_file(c.file, dir, "drawing.gra");
            RunResult run = run_striper(dir, {"drawing.gra"});
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"drawing.gra", "home"})) << run.out;
            return "drawing.gra";
        }
        std::string plot = base_name(c.file);
        if (c.source == Source::ngraph_demo) {
            // The plot file reads its data files from beside it.
            DIR* demo = opendir(NGRAPH_DEMO_DIR);
            EXPECT_NE(demo, nullptr);
            while (dirent* entry = demo ? readdir(demo) : nullptr) {
                std::string name = entry->d_name;
                if (name.size() > 4 && name.substr(name.size() - 4) == ".dat")
                    copy_file(std::string(NGRAPH_DEMO_DIR) + "/" + name, dir, name);
            }
            if (demo)
                closedir(demo);
        } else {
            // The plot file of the viewports merges the example drawing.
            copy_file(EXAMPLES_DIR "/demo.gra", dir, "demo.gra");
        }
        copy_file(c.file, dir, plot);
        RunResult run = run_ngp2({plot});
        std::string gra = plot.substr(0, plot.size() - 4) + ".gra";
        EXPECT_TRUE(dir.exists(gra)) << run.out;
        return gra;
    }

    std::string ngp2, rsvg;
    TempDir dir;
};

TEST_P(NgraphRendering, InkOfEitherPictureLiesOnInkOfTheOther)
{
    const DrawingCase& c = GetParam();
    std::string gra = make_drawing(c);
    ASSERT_FALSE(HasFailure());

    dir.write("view.ngp", "#! ngraph\nnew merge file=\"" + gra + "\"\nnew gra\n");
    RunResult viewed = run_ngp2({"-png", "-d", std::to_string(dpi), "view.ngp"});
    ASSERT_TRUE(dir.exists("view.png")) << viewed.out;
    // Ngraph took the whole drawing: it says nothing of a bad record.
    EXPECT_EQ(viewed.out.find("merge:"), std::string::npos) << viewed.out;

    RunResult drawn = run_at_home(GRA2SVG_BINARY, {"--dpi", std::to_string(dpi), gra, "picture.svg"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    RunResult converted =
        run_at_home(rsvg, {"--format", "png", "--output", "picture.png", "picture.svg"});
    ASSERT_EQ(converted.status, 0) << converted.err;

    Image theirs, ours;
    ASSERT_NO_THROW(theirs = read_png(dir.read("view.png")));
    ASSERT_NO_THROW(ours = read_png(dir.read("picture.png")));
    // One page at one resolution: the sizes differ at most by the rounding.
    EXPECT_LE(std::abs(theirs.width - ours.width), 1);
    EXPECT_LE(std::abs(theirs.height - ours.height), 1);
    int width = std::min(theirs.width, ours.width), height = std::min(theirs.height, ours.height);
    InkMap ngraph(theirs, width, height, ink), gra2svg(ours, width, height, ink);
    InkMap ngraph_faint(theirs, width, height, faint_ink),
        gra2svg_faint(ours, width, height, faint_ink);
    double missing = unmatched(ngraph, gra2svg_faint), extra = unmatched(gra2svg, ngraph_faint);
    std::printf("%-14s Ngraph ink %7ld px, gra2svg ink %7ld px; without counterpart: "
                "%5.2f %% of Ngraph's, %5.2f %% of gra2svg's\n",
                c.name.c_str(), ngraph.total, gra2svg.total, 100 * missing, 100 * extra);
    EXPECT_GT(ngraph.total, 1000) << "Ngraph drew next to nothing";
    EXPECT_LE(missing, most_unmatched) << "ink that Ngraph draws and gra2svg does not";
    EXPECT_LE(extra, most_unmatched) << "ink that gra2svg draws and Ngraph does not";
}

#define DEMO(name) {#name, Source::ngraph_demo, NGRAPH_DEMO_DIR "/" #name ".ngp"}
const DrawingCase drawing_cases[] = {
    DEMO(demo1),  DEMO(demo2),  DEMO(demo3),  DEMO(demo4),  DEMO(demo5a),
    DEMO(demo5b), DEMO(demo5c), DEMO(demo5d), DEMO(demo5e), DEMO(demo6),
    DEMO(demo7),  DEMO(demo8),  DEMO(demo9),
    {"OwnText", Source::own_plot, TOOLS_DATA_DIR "/text.ngp"},
    {"OwnShapes", Source::own_plot, TOOLS_DATA_DIR "/shapes.ngp"},
    {"OwnViewports", Source::own_plot, TOOLS_DATA_DIR "/views.ngp"},
    {"OwnMarkup", Source::own_plot, TOOLS_DATA_DIR "/markup.ngp"},
    {"OwnAlpha", Source::own_plot, TOOLS_DATA_DIR "/alpha.ngp"},
    {"OwnRightToLeft", Source::own_plot, TOOLS_DATA_DIR "/rtl.ngp"},
    // Through a user's Ngraph.ini, which wins over the system's.
    {"OwnFontTable", Source::own_plot, TOOLS_DATA_DIR "/fonttable.ngp",
     TOOLS_DATA_DIR "/fonttable.ini"},
    {"ConvertedExample", Source::converted, EXAMPLES_DIR "/demo.gra"},
    {"ConvertedOlderRecords", Source::converted, TOOLS_DATA_DIR "/older.gra"},
};
#undef DEMO

INSTANTIATE_TEST_SUITE_P(Drawings, NgraphRendering, testing::ValuesIn(drawing_cases),
                         case_name<DrawingCase>);

} // namespace
