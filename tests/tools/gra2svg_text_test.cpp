// gra2svg's text as Ngraph draws it: the faces of Ngraph's font table, the
// pieces that Ngraph's markup leaves in a drawing, the escapes of a text
// record, and right-to-left text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tools/svg_elements.h"

namespace {

const std::string newer_start = "%Ngraph GRAF\n%Creator: Ngraph ver 6.09.07\n"
                                "I,5,0,0,21000,29700,10000\nM,2,1000,2000\n";

// Runs gra2svg on a newer drawing of these records with the font table of
// ini (as --ngraph-ini); its picture.
RunResult draw(const std::string& records, const std::string& ini = shipped_fonts_ini,
               const std::vector<std::string>& options = {})
{
    TempDir dir;
    dir.write("fig.gra", newer_start + records + "E,0\n");
    dir.write("fonts.ini", ini);
    std::vector<std::string> args = {"--ngraph-ini", "fonts.ini"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"fig.gra", "-"});
    return run_gra2svg_in(dir, args);
}

// The one text element of a picture, from its start tag's end to its end
// tag: its content, spans and all.
std::string text_content(const std::string& svg)
{
    std::size_t start = svg.find("<text ");
    EXPECT_NE(start, std::string::npos) << svg;
    EXPECT_EQ(svg.find("<text ", start + 1), std::string::npos) << "more than one text: " << svg;
    start = svg.find('>', start);
    std::size_t end = svg.find("</text>", start);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return svg.substr(start + 1, end - start - 1);
}

struct TextCase {
    std::string name;
    std::string records;        // after a move to (1000, 2000)
    std::string content;        // of the one text element
    Attributes text = {};       // attributes the text element must have ("": must not)
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

// What each markup item of Ngraph's leaves in a drawing (as ngp2 writes
// it) is drawn as Ngraph draws it: the pieces one text element, each later
// piece a span that says what changed, so that the renderer starts it
// where the piece before ends.
class Markup : public testing::TestWithParam<TextCase> {};

TEST_P(Markup, PiecesFollowOneAnotherInOneTextElement)
{
    const TextCase& c = GetParam();
    RunResult run = draw(c.records);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(text_content(run.out), c.content);
    std::vector<Attributes> texts = elements_of(run.out, "text");
    ASSERT_FALSE(texts.empty());
    for (const auto& [name, value] : c.text) {
        if (value.empty())
            EXPECT_EQ(texts[0].count(name), 0u) << name;
        else
            EXPECT_EQ(texts[0][name], value) << name;
    }
    EXPECT_EQ(run.out.find("opacity"), std::string::npos) << run.out;
}

const std::string sans = "FSans-serif\nH,4,2000,0,0,0\n";

const TextCase markup_cases[] = {
    {"FontSwitch",
     sans + "SFonts \nFSerif\nH,4,2000,0,0,0\nSSerif, \nFMonospace\nH,4,2000,0,0,0\nSMono\n",
     "Fonts <tspan font-family=\"Liberation Serif\">Serif, </tspan>"
     "<tspan font-family=\"Liberation Mono\">Mono</tspan>",
     {{"font-family", "Liberation Sans"}}},
    {"SizeSwitch", sans + "SSizes \nH,4,1200,0,0,0\nSsmall\n",
     "Sizes <tspan font-size=\"423.33333333333337\">small</tspan>",
     {{"font-size", "705.5555555555555"}}},
    {"BoldAndBack", sans + "SStyles \nH,4,2000,0,0,1\nSbold\nH,4,2000,0,0,0\nS, on\n",
     "Styles <tspan font-weight=\"bold\">bold</tspan><tspan font-weight=\"normal\">, on</tspan>"},
    {"ItalicThenBoth", sans + "SA \nH,4,2000,0,0,2\nSitalic\nH,4,2000,0,0,3\nSboth\n",
     "A <tspan font-style=\"italic\">italic</tspan><tspan font-weight=\"bold\">both</tspan>"},
    {"SpacingAndBack",
     sans + "SSpacing \nH,4,2000,600,0,0\nSspaced\nH,4,2000,0,0,0\nS on\n",
     "Spacing <tspan letter-spacing=\"211.66666666666669\">spaced</tspan>"
     "<tspan letter-spacing=\"0\"> on</tspan>"},
    {"MoveAlong", sans + "SMoves \nN,2,1058,0\nSright\n",
     "Moves <tspan dx=\"1058\">right</tspan>"},
    {"MoveAcross", sans + "Sup\nN,2,0,-282\nSup \nN,2,0,282\nSdown\n",
     "up<tspan dy=\"-282\">up </tspan><tspan dy=\"282\">down</tspan>"},
    // x^2@: up by 391 units, smaller, and down again after it.
    {"Superscript", sans + "Sx\nN,2,0,-391\nH,4,1400,0,0,0\nS2\nN,2,0,391\nH,4,2000,0,0,0\nS + y\n",
     "x<tspan dy=\"-391\" font-size=\"493.8888888888889\">2</tspan>"
     "<tspan dy=\"391\" font-size=\"705.5555555555555\"> + y</tspan>"},
    {"Subscript", sans + "Sy\nN,2,0,172\nH,4,1400,0,0,0\nSi\nN,2,0,-172\nH,4,2000,0,0,0\nS on\n",
     "y<tspan dy=\"172\" font-size=\"493.8888888888889\">i</tspan>"
     "<tspan dy=\"-172\" font-size=\"705.5555555555555\"> on</tspan>"},
    {"ColourSwitch", sans + "G,4,0,0,0,255\nSplain \nG,4,255,0,0,255\nSred\n",
     "plain <tspan fill=\"rgb(255,0,0)\">red</tspan>", {{"fill", "rgb(0,0,0)"}}},
    // %A{20}: Ngraph 6 draws the text after it as opaque as before.
    {"AlphaSwitch", sans + "G,4,0,0,0,255\nSAlpha \nG,4,0,0,0,20\nSdown\n",
     "Alpha down"},
    // Turned text: the pieces turn with the element; a move up is along it.
    {"TurnedPieces",
     "FSans-serif\nH,4,2000,0,9000,0\nSup\nN,2,0,-100\nFSerif\nH,4,2000,0,9000,0\nSon\n",
     "up<tspan dx=\"100\" font-family=\"Liberation Serif\">on</tspan>",
     {{"transform", "rotate(-90 1000 2000)"}}},
};

INSTANTIATE_TEST_SUITE_P(Items, Markup, testing::ValuesIn(markup_cases), case_name<TextCase>);

// The text of a text record as Ngraph shows it.
class TextRecord : public testing::TestWithParam<TextCase> {};

TEST_P(TextRecord, ShowsWhatNgraphShows)
{
    const TextCase& c = GetParam();
    bool older = c.records.rfind("older:", 0) == 0;
    TempDir dir;
    dir.write("fig.gra", older ? " Ngraph GRA file\r\n%Creator: test\r\nM,2,1000,2000,\r\n" +
                                     c.records.substr(6) + "E,0,\r\n"
                               : newer_start + c.records + "E,0\n");
    dir.write("fonts.ini", shipped_fonts_ini);
    RunResult run = run_gra2svg_in(dir, {"--ngraph-ini", "fonts.ini", "fig.gra", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(text_content(run.out), c.content);
    std::vector<Attributes> texts = elements_of(run.out, "text");
    ASSERT_FALSE(texts.empty());
    for (const auto& [name, value] : c.text)
        EXPECT_EQ(texts[0][name], value) << name;
}

const TextCase text_record_cases[] = {
    // A backslash before a character stands for it: "\\" is one backslash.
    {"EscapedBackslash", "SC:\\\\data\\\\a.dat\n", "C:\\data\\a.dat"},
    {"EscapedCharacters", "S100\\%, \\^ and \\@\n", "100%, ^ and @"},
    // \xHH is the character U+00HH.
    {"HexadecimalCharacter", "S25 \\xB0C, \\x41\\x42\n", "25 \xC2\xB0" "C, AB"},
    {"BackslashAtTheEnd", "Sends\\\n", "ends"},
    // The older form takes the backslashes away twice: once on reading the
    // record, once on drawing it.
    {"OlderTextTakesBackslashesAwayTwice", "older:S,-1,a\\\\b\\\\\\\\c\\n,\r\n", "ab\\c"},
    // The Symbol font draws Latin letters as Greek ones, in Serif's face.
    {"SymbolFont", "FSymbol\nH,4,2000,0,0,0\nSabg, W = 2p\n",
     "\xCE\xB1\xCE\xB2\xCE\xB3, \xCE\xA9 = 2\xCF\x80", {{"font-family", "Liberation Serif"}}},
    {"OlderSymbolFont", "older:F,6,5,0,20,0,0,0,\r\nS,-1,q,\r\n", "\xCE\xB8",
     {{"font-family", "Liberation Serif"}}},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextRecord, testing::ValuesIn(text_record_cases),
                         case_name<TextCase>);

// Pango lays a piece of text out from the right when its first letter
// with a direction is of a right-to-left script; such a piece is a span of
// that direction, set apart, so that a closing "!" stands at its left.
class RightToLeft : public testing::TestWithParam<TextCase> {};

TEST_P(RightToLeft, PiecesAreLaidOutAsPangoLaysThemOut)
{
    const TextCase& c = GetParam();
    RunResult run = draw(sans + c.records);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(text_content(run.out), c.content);
}

const std::string rtl_span = "<tspan direction=\"rtl\" unicode-bidi=\"isolate\">";
const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // Hebrew
const std::string marhaba = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"; // Arabic

const TextCase right_to_left_cases[] = {
    {"Hebrew", "S" + shalom + "!\n", rtl_span + shalom + "!</tspan>"},
    {"Arabic", "S" + marhaba + "!\n", rtl_span + marhaba + "!</tspan>"},
    {"DigitsAndMarksBeforeTheFirstLetter", "S(12) " + shalom + "\n",
     rtl_span + "(12) " + shalom + "</tspan>"},
    {"LeftToRightFirst", "Sabc " + shalom + "!\n", "abc " + shalom + "!"},
    {"EachPieceByItsOwnFirstLetter",
     "S" + shalom + " \nH,4,2000,0,0,1\nS" + shalom + "\nH,4,2000,0,0,0\nS!\n",
     rtl_span + shalom + " </tspan><tspan font-weight=\"bold\" direction=\"rtl\" "
                         "unicode-bidi=\"isolate\">" +
         shalom + "</tspan><tspan font-weight=\"normal\">!</tspan>"},
};

INSTANTIATE_TEST_SUITE_P(Lines, RightToLeft, testing::ValuesIn(right_to_left_cases),
                         case_name<TextCase>);

// The faces of Ngraph's font table: a font name of the drawing is the
// face its entry names, with its style; an older name (Times, CourierBold,
// ...) the face of the font name it stands for, in the older name's own
// style; any other name Sans-serif's face.
struct FaceCase {
    std::string name;
    std::string font;    // the F record's name
    std::string style;   // of the H record
    std::string family;  // of the text
    std::string weight;  // "" none
    std::string slant;   // "" none
};

void PrintTo(const FaceCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string table_ini = "[Ngraph]\n"
                              "font=Serif,Not This One\n"
                              "\n"
                              "[gra2cairo]\n"
                              "# a comment\n"
                              "font=Sans-serif,Face One\n"
                              "font=Serif,Early Face\n"
                              "font=Serif,Face Two\n"
                              "font=Monospace,Face Three,Fallback A, Fallback B\n"
                              "font=Headline,3270 Face\n"
                              "[x11menu]\n"
                              "font=Sans-serif,Not This One\n";

class Faces : public testing::TestWithParam<FaceCase> {};

TEST_P(Faces, TextIsInTheFaceOfNgraphsTable)
{
    const FaceCase& c = GetParam();
    RunResult run = draw("F" + c.font + "\nH,4,2000,0,0," + c.style + "\nSText\n", table_ini);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<Attributes> texts = elements_of(run.out, "text");
    ASSERT_EQ(texts.size(), 1u) << run.out;
    EXPECT_EQ(texts[0]["font-family"], c.family);
    EXPECT_EQ(texts[0]["font-weight"], c.weight);
    EXPECT_EQ(texts[0]["font-style"], c.slant);
}

const FaceCase face_cases[] = {
    {"SansSerif", "Sans-serif", "0", "Face One", "", ""},
    {"LaterLineWins", "Serif", "1", "Face Two", "bold", ""},
    // The alternatives follow the face, in order, each a family of its own.
    {"FaceWithAlternatives", "Monospace", "2", "Face Three,Fallback A,Fallback B", "", "italic"},
    // A name that CSS cannot write bare is quoted.
    {"NameOfTheUsersOwn", "Headline", "3", "'3270 Face'", "bold", "italic"},
    {"UnknownNameIsSansSerif", "Nowhere", "2", "Face One", "", "italic"},
    {"NamesAreMatchedExactly", "serif", "0", "Face One", "", ""},
    {"OlderNameTakesItsOwnStyle", "Times", "1", "Face Two", "", ""},
    {"OlderStyledName", "HelveticaBoldOblique", "0", "Face One", "bold", "italic"},
    {"OlderShortName", "CourB", "0", "Face Three,Fallback A,Fallback B", "bold", ""},
    {"MinchoIsSerif", "Mincho", "3", "Face Two", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, Faces, testing::ValuesIn(face_cases), case_name<FaceCase>);

// Runs gra2svg with HOME set to dir/home and no --ngraph-ini.
RunResult draw_at_home(const TempDir& dir, const std::string& records)
{
    dir.write("fig.gra", newer_start + records + "E,0\n");
    Launch launch;
    launch.argv = {"/usr/bin/env", "HOME=" + dir.file("home"), GRA2SVG_BINARY, "fig.gra", "-"};
    return run_program(dir, launch);
}

TEST(NgraphIni, TheUsersOwnFileWinsAsNgraphReadsIt)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("home/.Ngraph").c_str(), 0700), 0);
    dir.write("home/.Ngraph/Ngraph.ini", "[gra2cairo]\r\nfont=Sans-serif,Home Face\r\n");
    RunResult run = draw_at_home(dir, sans + "SText\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(elements_of(run.out, "text").at(0)["font-family"], "Home Face");
}

TEST(NgraphIni, WithoutAFaceForTheNameOrSansSerifNgraphDrawsNoTextAndSaysSo)
{
    // The user's file replaces the system's whole; without a font table
    // Ngraph draws no text at all. gra2svg draws it in the faces of the
    // table Ngraph ships, and says so.
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("home/.Ngraph").c_str(), 0700), 0);
    dir.write("home/.Ngraph/Ngraph.ini", "[gra2cairo]\nfont=Serif,Face Two\n");
    RunResult run = draw_at_home(dir, sans + "SText\nFSerif\nH,4,2000,0,0,0\nSmore\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "gra2svg: fig.gra: warning: the font table of " + dir.file("home") +
                           "/.Ngraph/Ngraph.ini has no face for Sans-serif, so Ngraph draws "
                           "no text in it; drawn in the faces of the table Ngraph ships\n");
    EXPECT_EQ(text_content(run.out),
              "Text<tspan font-family=\"Face Two\">more</tspan>");
    EXPECT_EQ(elements_of(run.out, "text").at(0)["font-family"], "Liberation Sans");
    // A name it lacks falls back to Sans-serif, which it lacks too.
    run = draw_at_home(dir, "FNowhere\nH,4,2000,0,0,0\nSText\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("has no face for Nowhere, nor for Sans-serif, so Ngraph draws no "
                           "text in it;"),
              std::string::npos)
        << run.err;
}

TEST(NgraphIni, AFileNamedThatCannotBeReadIsAFailure)
{
    TempDir dir;
    dir.write("fig.gra", newer_start + sans + "SText\nE,0\n");
    RunResult run = run_gra2svg_in(dir, {"--ngraph-ini", "none.ini", "fig.gra", "fig.svg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gra2svg: cannot read none.ini: No such file or directory\n");
    EXPECT_FALSE(dir.exists("fig.svg"));
    run = run_gra2svg_in(dir, {"--ngraph-ini", "fig.gra", "fig.svg"});
    EXPECT_EQ(run.status, 2) << run.err; // the file is taken, one name is left
    EXPECT_NE(run.err.find("usage: gra2svg"), std::string::npos) << run.err;
}

TEST(Alpha, ColoursAreOpaqueUnlessAsked)
{
    // Ngraph 6 draws fills, lines and text opaque whatever a colour's
    // alpha; --alpha draws the alpha as opacity.
    std::string records = "G,4,0,0,255,51\nB,5,0,0,100,100,1\nL,4,0,0,9,9\n" + sans + "SText\n";
    RunResult opaque = draw(records);
    ASSERT_EQ(opaque.status, 0) << opaque.err;
    EXPECT_EQ(opaque.out.find("opacity"), std::string::npos) << opaque.out;
    RunResult alpha = draw(records, shipped_fonts_ini, {"--alpha"});
    ASSERT_EQ(alpha.status, 0) << alpha.err;
    EXPECT_EQ(elements_of(alpha.out, "rect").back()["fill-opacity"], "0.2");
    EXPECT_EQ(elements_of(alpha.out, "line").at(0)["stroke-opacity"], "0.2");
    EXPECT_EQ(elements_of(alpha.out, "text").at(0)["fill-opacity"], "0.2");
}

} // namespace
