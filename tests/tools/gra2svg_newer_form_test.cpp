// gra2svg on drawings of the form Ngraph 6 writes ("%Ngraph GRAF", LF, no
// trailing commas): what each record draws, read as Ngraph draws it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tools/svg_elements.h"

namespace {

// The drawing part of the picture of a newer-form drawing of these records,
// less its clip paths; its fonts those of the table Ngraph ships.
std::string newer_picture(const std::string& records, std::string* err = nullptr,
                          const std::vector<std::string>& options = {})
{
    TempDir dir;
    dir.write("fig.gra", "%Ngraph GRAF\n%Creator: Ngraph ver 6.09.07\n"
                         "I,5,0,0,21000,29700,10000\nV,5,0,0,21000,29700,1\n" +
                             records + "E,0\n");
    dir.write("fonts.ini", shipped_fonts_ini);
    std::vector<std::string> args = {"--ngraph-ini", "fonts.ini"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"fig.gra", "fig.svg"});
    RunResult run = run_gra2svg_in(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    if (err)
        *err = run.err;
    else
        EXPECT_EQ(run.err, "");
    std::string svg = dir.read("fig.svg");
    std::size_t at = svg.find("<g fill=\"none\"");
    return at == std::string::npos ? "" : without_clip_paths(svg.substr(at));
}

class NewerRecord : public testing::TestWithParam<ElementCase> {};

TEST_P(NewerRecord, DrawsAsNgraphDoes)
{
    expect_element(newer_picture(GetParam().records), GetParam());
}

const ElementCase newer_cases[] = {
    // A: the number of dash lengths, width, cap, join, miter limit, the
    // lengths as listed.
    {"DashList", "A,9,4,60,0,0,1000,450,150,150,150\nL,4,0,0,900,0\n", "line",
     {{"stroke-dasharray", "450 150 150 150"}, {"stroke-width", "60"}, {"stroke-linecap", ""},
      {"stroke-linejoin", ""}}},
    {"TwoLengthDash", "A,7,2,40,0,0,1000,50,100\nL,4,0,0,900,0\n", "line",
     {{"stroke-dasharray", "50 100"}}},
    {"SolidWithoutLengths", "A,5,0,40,0,0,1000\nL,4,0,0,900,0\n", "line",
     {{"stroke-dasharray", ""}}},
    // Cap and join are two values: the join is not read as the cap.
    {"CapAndJoin", "A,5,0,40,1,2,1000\nM,2,0,0\nT,2,100,100\nT,2,200,0\n", "path",
     {{"d", "M0 0 L100 100 L200 0"}, {"stroke-linecap", "round"}, {"stroke-linejoin", "bevel"}}},
    {"JoinAloneRound", "A,5,0,40,0,1,1000\nM,2,0,0\nT,2,100,100\n", "path",
     {{"stroke-linecap", ""}, {"stroke-linejoin", "round"}}},
    {"ProjectingCap", "A,5,0,40,2,0,1000\nL,4,0,0,10,10\n", "line",
     {{"stroke-linecap", "square"}}},
    // G,4: red, green, blue and alpha, for every stroke and fill; Ngraph 6
    // draws the colour opaque whatever its alpha.
    {"ColourWithAlpha", "G,4,0,0,255,51\nL,4,0,0,10,10\n", "line",
     {{"stroke", "rgb(0,0,255)"}, {"stroke-opacity", ""}}},
    {"OpaqueColour", "G,4,255,0,0,255\nB,5,0,0,10,10,1\n", "rect",
     {{"fill", "rgb(255,0,0)"}, {"fill-opacity", ""}}},
    // C,7 angles in 1/100 degree: a quarter of an ellipse, not a whole one.
    {"QuarterArc", "A,5,0,20,0,0,1000\nC,7,1000,1000,500,300,0,9000,0\n", "path",
     {{"d", "M1500 1000 A500 300 0 0 0 1000 700"}}},
    {"WholeEllipse", "C,7,1000,1000,500,300,0,36000,0\n", "ellipse",
     {{"rx", "500"}, {"ry", "300"}}},
    {"FilledSlice", "C,7,1000,1000,500,500,0,9000,1\n", "path",
     {{"d", "M1000 1000 L1500 1000 A500 500 0 0 0 1000 500 Z"}, {"fill", "rgb(0,0,0)"},
      {"stroke", "none"}}},
    {"FilledChord", "C,7,1000,1000,500,500,0,9000,2\n", "path",
     {{"d", "M1500 1000 A500 500 0 0 0 1000 500 Z"}, {"stroke", "none"}}},
    {"OutlinedSlice", "C,7,1000,1000,500,500,0,9000,3\n", "path",
     {{"d", "M1000 1000 L1500 1000 A500 500 0 0 0 1000 500 Z"}, {"fill", ""}}},
    {"OutlinedChord", "C,7,1000,1000,500,500,0,9000,4\n", "path",
     {{"d", "M1500 1000 A500 500 0 0 0 1000 500 Z"}, {"fill", ""}}},
    // D: a polygon, outlined, or filled by the even-odd or the non-zero rule.
    {"OutlinedPolygon", "D,8,3,0,0,0,10,0,10,10\n", "path",
     {{"d", "M0 0 L10 0 L10 10 Z"}, {"fill", ""}}},
    {"EvenOddPolygon", "D,8,3,1,0,0,10,0,10,10\n", "path",
     {{"d", "M0 0 L10 0 L10 10 Z"}, {"fill-rule", "evenodd"}, {"stroke", "none"}}},
    {"NonZeroPolygon", "D,8,3,2,0,0,10,0,10,10\n", "path", {{"fill-rule", "nonzero"}}},
    // R: a polyline, left open.
    {"Polyline", "R,7,3,0,0,10,0,10,10\n", "path", {{"d", "M0 0 L10 0 L10 10"}}},
    // P: a point, a dot of the line's width.
    {"Point", "A,5,0,40,0,0,1000\nP,2,100,200\n", "rect",
     {{"x", "80"}, {"y", "180"}, {"width", "40"}, {"height", "40"}}},
    // F names the font, H sets size and spacing in 1/100 point, direction in
    // 1/100 degree and style; S draws UTF-8 text at the current point.
    {"TextWithMetrics", "M,2,1000,2000\nFSerif\nH,4,1800,0,0,0\nSHello, world\n", "text",
     {{"x", "1000"}, {"y", "2000"}, {"font-family", "Liberation Serif"}, {"font-size", "635"},
      {"font-weight", ""}, {"font-style", ""}, {"transform", ""}},
     "Hello, world"},
    {"BoldItalicTurnedSpaced", "M,2,100,200\nFSans-serif\nH,4,3600,1000,4500,3\nSx\n", "text",
     {{"font-family", "Liberation Sans"}, {"font-size", "1270"}, {"font-weight", "bold"},
      {"font-style", "italic"}, {"letter-spacing", "352.77777777777777"},
      {"transform", "rotate(-45 100 200)"}},
     "x"},
    {"TurnedDownwards", "M,2,100,200\nH,4,1000,0,-4500,0\nSx\n", "text",
     {{"transform", "rotate(45 100 200)"}}, "x"},
    {"MonospaceFont", "M,2,0,0\nFMonospace\nH,4,1000,0,0,0\nSx\n", "text",
     {{"font-family", "Liberation Mono"}}, "x"},
    {"Utf8Text", "M,2,0,0\nS\xE5\x91\xA8\xE6\xB3\xA2\xE6\x95\xB0 <kHz>\n", "text", {},
     "\xE5\x91\xA8\xE6\xB3\xA2\xE6\x95\xB0 &lt;kHz&gt;"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, NewerRecord, testing::ValuesIn(newer_cases),
                         case_name<ElementCase>);

std::vector<double> position_of(const Attributes& text)
{
    return {std::stod(text.at("x")), std::stod(text.at("y"))};
}

TEST(NewerForm, PiecesOfTextFollowOneAnotherAndNMovesTheNext)
{
    // A subscript as Ngraph writes one: "J", then 138 units down, a smaller
    // "0". The two are one text element, the "0" a span of it moved down by
    // 138 from where "J" ends, which the renderer knows as Ngraph does.
    std::string svg = newer_picture("M,2,1000,2000\nFSans-serif\nH,4,1600,0,0,0\nSJ\n"
                                    "N,2,0,138\nH,4,1120,0,0,0\nS0\n");
    std::vector<Attributes> texts = elements_of(svg, "text");
    ASSERT_EQ(texts.size(), 1u) << svg;
    EXPECT_EQ(position_of(texts[0]), (std::vector<double>{1000, 2000}));
    std::vector<Attributes> spans = elements_of(svg, "tspan");
    ASSERT_EQ(spans.size(), 1u) << svg;
    EXPECT_EQ(spans[0]["dy"], "138");
    EXPECT_EQ(spans[0].count("dx") + spans[0].count("x") + spans[0].count("y"), 0u);
    EXPECT_NEAR(std::stod(spans[0]["font-size"]), 11.2 * 2540 / 72, 1e-9);
    EXPECT_NE(svg.find(">J<tspan "), std::string::npos) << svg;

    // Turned a quarter turn up, a move up is a move along the text.
    svg = newer_picture("M,2,1000,2000\nH,4,1600,0,9000,0\nSJJ\nN,2,0,-100\nSx\n");
    spans = elements_of(svg, "tspan");
    ASSERT_EQ(spans.size(), 1u) << svg;
    EXPECT_EQ(spans[0]["dx"], "100");
    EXPECT_EQ(spans[0].count("dy"), 0u);

    // After text the current point is where the text is reckoned to end,
    // along its direction: a line-to starts there.
    svg = newer_picture("M,2,1000,2000\nH,4,1600,0,9000,0\nSJJ\nT,2,1000,0\n");
    std::vector<Attributes> paths = elements_of(svg, "path");
    ASSERT_EQ(paths.size(), 1u) << svg;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(paths[0]["d"].c_str(), "M%lf %lf", &x, &y), 2) << paths[0]["d"];
    EXPECT_NEAR(x, 1000, 1e-6);
    EXPECT_LT(y, 2000 - 200);
    EXPECT_GT(y, 2000 - 1600 / 100.0 * 2540 / 72 * 2);
}

TEST(NewerForm, MarginsOfThePageAreTakenOffNotAddedAgain)
{
    // Ngraph writes a drawing with a 40 mm top margin as a page record and
    // a viewport that both hold it; it draws the drawing back at the top.
    std::string svg = newer_picture("I,5,0,4000,21000,29700,10000\n"
                                    "V,5,0,4000,21000,29700,1\nL,4,0,4000,100,4000\n");
    EXPECT_EQ(svg.rfind("<g fill=\"none\" stroke=\"black\" stroke-linecap=\"butt\" "
                        "stroke-miterlimit=\"10\" transform=\"translate(0 -4000)\">",
                        0),
              0u)
        << svg;
    EXPECT_NE(svg.find("<g transform=\"translate(0 4000)\">"), std::string::npos);
}

TEST(NewerForm, CommentAndTextRecordsKeepTheirCommasAndBlanks)
{
    // In the newer form the string follows the letter; commas and blanks
    // in it are text, and there is no count.
    std::string svg = newer_picture("%Frame, a comment\nM,2,0,0\nS a, b,\n");
    std::vector<std::string> texts = texts_of(svg);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], " a, b,");
}

} // namespace
