// gra2svg on drawings of the older form (CR LF, a comma after every record):
// the readings of its records that Ngraph's own rendering shows.
#include <gtest/gtest.h>

#include <cstdio>

#include "tools/svg_elements.h"

namespace {

// The picture of an older drawing of these records, its fonts those of
// the table Ngraph ships.
std::string older_picture(const std::string& records)
{
    TempDir dir;
    dir.write("FIG.GRA", " Ngraph GRA file\r\n%Creator: test\r\n" + records + "E,0,\r\n");
    dir.write("fonts.ini", shipped_fonts_ini);
    RunResult run = run_gra2svg_in(dir, {"--ngraph-ini", "fonts.ini", "FIG.GRA", "fig.svg"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return dir.read("fig.svg");
}

struct FontCase {
    std::string name;
    // In order: font number, style, size in points, letter spacing in points, colour, direction.
    std::string font;    // the F record's values after "F,6,"
    std::string family;  // of the text drawn
    std::string weight;  // "" for none
    std::string style;   // "" for none
    std::string size;
    std::string turn;    // the transform, "" for none
};

using test_support::PrintTo;

class OlderFont : public testing::TestWithParam<FontCase> {};

TEST_P(OlderFont, TextIsDrawnInTheFaceNgraphTakes)
{
    const FontCase& c = GetParam();
    // The M record fixes the text's start at (100, 200), which is why the expected rotations turn
    // about that point.
    std::string svg = older_picture("F,6," + c.font + ",\r\nM,2,100,200,\r\nS,-1,Text,\r\n");
    std::vector<Attributes> texts = elements_of(svg, "text");
    ASSERT_EQ(texts.size(), 1u) << svg;
    // Not const, because operator[] inserts an empty string for a missing attribute; that is how
    // "" in a case comes to mean none.
    Attributes& t = texts[0];
    EXPECT_EQ(t["font-family"], c.family);
    EXPECT_EQ(t["font-weight"], c.weight);
    EXPECT_EQ(t["font-style"], c.style);
    EXPECT_EQ(t["font-size"], c.size);
    EXPECT_EQ(t["transform"], c.turn);
}

// Sizes are whole points of 2540/72 units: 10 points are 352.78 units. The
// font number times four plus the style names the font (Times, TimesBold,
// ...), whose face is that of Serif, Sans-serif or Monospace in the table.
const FontCase font_cases[] = {
    {"TimesPlain", "0,0,10,0,0,0", "Liberation Serif", "", "", "352.77777777777777", ""},
    {"HelveticaBold", "1,1,10,0,0,0", "Liberation Sans", "bold", "", "352.77777777777777", ""},
    {"HelveticaBoldOblique", "1,3,20,0,0,0", "Liberation Sans", "bold", "italic",
     "705.5555555555555", ""},
    // Mincho and Gothic have no styled faces in Ngraph; they are drawn in
    // the faces of Serif and Sans-serif.
    {"MinchoIgnoresItsStyle", "2,3,10,0,0,0", "Liberation Serif", "", "", "352.77777777777777", ""},
    {"GothicIgnoresItsStyle", "3,1,10,0,0,0", "Liberation Sans", "", "", "352.77777777777777", ""},
    {"CourierItalic", "4,2,10,0,0,0", "Liberation Mono", "", "italic", "352.77777777777777", ""},
    {"AnyOtherNumberIsTimes", "7,0,10,0,0,0", "Liberation Serif", "", "", "352.77777777777777", ""},
    // Font 1 style 5 is font 2 style 1: the number names the font.
    {"StyleRunsIntoTheNextFont", "1,5,10,0,0,0", "Liberation Serif", "", "", "352.77777777777777",
     ""},
    {"DirectionOneIsAQuarterTurn", "1,0,10,0,0,1", "Liberation Sans", "", "", "352.77777777777777",
     "rotate(-90 100 200)"},
    {"DirectionInHundredthsOfADegree", "1,0,10,0,0,4500", "Liberation Sans", "", "",
     "352.77777777777777", "rotate(-45 100 200)"},
    {"NegativeDirectionTurnsAsItsPositive", "1,0,10,0,0,-4500", "Liberation Sans", "", "",
     "352.77777777777777", "rotate(-45 100 200)"},
    {"DirectionTwoIsUnturned", "1,0,10,0,0,2", "Liberation Sans", "", "", "352.77777777777777", ""},
};

INSTANTIATE_TEST_SUITE_P(Fonts, OlderFont, testing::ValuesIn(font_cases),
                         case_name<FontCase>);

TEST(OlderForm, SpaceIsInPointsAndTheColourHasThreeBits)
{
    // Spacing 2 gives 2 * 2540 / 72 = 70.56 units, and colour 4 is the red bit alone.
    std::string svg = older_picture("F,6,1,0,10,2,4,0,\r\nM,2,0,0,\r\nS,-1,x,\r\n");
    Attributes t = elements_of(svg, "text").at(0);
    EXPECT_EQ(t["letter-spacing"], "70.55555555555556");
    EXPECT_EQ(t["fill"], "rgb(255,0,0)");
}

TEST(OlderForm, CirclesOfThreeAndFourValues)
{
    // The O record sets fill colour 2, green, and a fourth value of 1 asks for a filled circle, so
    // only the last one shows it.
    std::string svg = older_picture("A,3,0,20,0,\r\nC,3,1000,1000,300,\r\nC,4,2000,1000,300,0,\r\n"
                                    "O,1,2,\r\nC,4,3000,1000,300,1,\r\n");
    std::vector<Attributes> circles = elements_of(svg, "circle");
    ASSERT_EQ(circles.size(), 3u) << svg;
    EXPECT_EQ(circles[0]["cx"], "1000");
    EXPECT_EQ(circles[0]["r"], "300");
    // count tells an absent attribute from an empty one, and unlike operator[] adds nothing to the
    // map.
    EXPECT_EQ(circles[0].count("fill"), 0u);
    EXPECT_EQ(circles[1].count("fill"), 0u);
    EXPECT_EQ(circles[2]["fill"], "rgb(0,255,0)");
}

TEST(OlderForm, TextMovesTheCurrentPointOn)
{
    // "ab", then 100 units down, 周: one text element, the second piece a
    // span moved down by 100 from where the renderer ends "ab".
    std::string svg = older_picture("F,6,1,0,10,0,0,0,\r\nM,2,1000,2000,\r\nS,-1,ab,\r\n"
                                    "N,2,0,100,\r\nK,-1,\x8E\xFC,\r\n");
    ASSERT_EQ(elements_of(svg, "text").size(), 1u) << svg;
    std::vector<Attributes> spans = elements_of(svg, "tspan");
    ASSERT_EQ(spans.size(), 1u) << svg;
    EXPECT_EQ(spans[0]["dy"], "100");
    EXPECT_NE(svg.find(">ab<tspan dy=\"100\">\xE5\x91\xA8</tspan></text>"), std::string::npos)
        << svg;
    // A line-to after the text starts where the text is reckoned to end:
    // "ab" is about 1.2 em of 352.78 units.
    svg = older_picture("F,6,1,0,10,0,0,0,\r\nM,2,1000,2000,\r\nS,-1,ab,\r\nT,2,0,0,\r\n");
    std::vector<Attributes> paths = elements_of(svg, "path");
    ASSERT_EQ(paths.size(), 1u) << svg;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(paths[0]["d"].c_str(), "M%lf %lf", &x, &y), 2) << paths[0]["d"];
    EXPECT_GT(x - 1000, 0.9 * 352.78);
    EXPECT_LT(x - 1000, 1.5 * 352.78);
    EXPECT_EQ(y, 2000);
}

} // namespace
