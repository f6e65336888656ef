// gra2svg: draws a GRA drawing as an SVG picture, as a reader of the page
// would see it, so that a drawing can be looked at before and after striper
// has been over it; with --beside, both in one picture.
//
// The standard library and POSIX, and of striper only its file layer: it
// reads GRA its own simple way.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cp932.h"
#include "drawing.h"
#include "file_steps.h"
#include "find_name.h"
#include "picture.h"

#ifndef GRA2SVG_VERSION
// Turns one GRA drawing, or two for comparison, into a single SVG picture. main works in a fixed
// order: it parses the arguments, checks the output name, reads the inputs into memory, has
// read_drawing parse each one and reports the records left out, then has the picture made and
// written. Steps that may end the run return an optional exit status, where an empty one means go
// on. No picture is written until the whole of it exists in memory, and a named output is then
// replaced through a temporary file.
#define GRA2SVG_VERSION "unknown"
#endif

namespace {

using namespace gra2svg;

// Status 1 is for a run that fails while reading, drawing or writing; 2 is for bad arguments and
// for an output name that check_output refuses.
constexpr int status_failed = 1, status_usage = 2;

constexpr const char* usage_text =
    "usage: gra2svg [--crop] [--dpi N] [--point UNITS] IN.GRA OUT.svg\n"
    "       gra2svg [--crop] [--dpi N] [--point UNITS] --beside BEFORE.GRA AFTER.GRA OUT.svg\n";

constexpr const char* help_text =
    "Draws a GRA drawing, of the older form or of the one Ngraph 6 writes, as\n"
    "an SVG picture: lines, paths, polygons, circles, arcs, boxes and text, in\n"
    "their styles and colours, on the page.\n"
    "\n"
    "  --beside       draw two drawings side by side at one scale, each with\n"
    "                 its file name above it (before and after striper); the\n"
    "                 records AFTER.GRA added or rewrote are highlighted\n"
    "  --crop         show what is drawn, with a margin, not the whole page\n"
    "  --dpi N        N pixels to the inch of paper (default: 800 pixels for\n"
    "                 the longer side, 1000 beside)\n"
    "  --point UNITS  drawing units (1/100 mm) to one point of font size\n"
    "                 (default 35.28, the printer's point)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "OUT.svg - writes the picture to standard output. OUT.svg is never an\n"
    "input, nor an existing file that gra2svg did not write. Input names are\n"
    "found blind to letter case. Records that are not drawn are counted on\n"
    "standard error. See gra2svg(1).\n";

struct Arguments {
    bool beside = false;
    PictureOptions picture;
    ReadOptions read;
    // In the order given: the drawings first, the picture last. After a successful parse there are
    // two, or three with --beside.
    std::vector<std::string> names;
};

int usage_error(const std::string& what)
{
    std::cerr << "gra2svg: " << what << '\n' << usage_text;
    return status_usage;
}

// The arguments, or the exit status when the run ends here.
std::optional<int> parse_arguments(int argc, char** argv, Arguments& arguments)
{
    // Set by a lone --, after which even an argument that starts with a dash is taken as a name.
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone - counts as a name because it stands for a standard stream. The empty test comes
        // before the look at the first character.
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            arguments.names.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--help") {
            std::cout << usage_text << '\n' << help_text;
            // The flush brings out a failed write, so that it shows in the exit status. The 0 is
            // still a value in the optional, which makes main stop here.
            return std::cout.flush() ? 0 : status_failed;
        } else if (arg == "--version") {
            std::cout << "gra2svg (striper) " GRA2SVG_VERSION "\n";
            return std::cout.flush() ? 0 : status_failed;
        } else if (arg == "--beside") {
            arguments.beside = true;
        } else if (arg == "--crop") {
            arguments.picture.frame = Frame::extent;
        } else if (arg == "--point" || arg.rfind("--point=", 0) == 0 || arg == "--dpi" ||
                   arg.rfind("--dpi=", 0) == 0) {
            bool dpi = arg.rfind("--dpi", 0) == 0;
            std::string option = dpi ? "--dpi" : "--point";
            std::string value;
            if (arg == option) {
                // Stepping i consumes the number, so that the loop does not take it for a name
                // next time round.
                if (++i == argc)
                    return usage_error(option + " needs a number");
                value = argv[i];
            } else {
                // The extra 1 skips the equals sign: --dpi=300 leaves 300.
                value = arg.substr(option.size() + 1);
            }
            std::size_t used = 0;
            double units = 0;
            try {
                units = std::stod(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // stod stops at the first character it cannot use, so used must reach the end: 300x
            // gives 3 of 4 and is refused. Written as !(units > 0), the test also refuses NaN, and
            // the upper bound refuses infinity.
            if (used == 0 || used != value.size() || !(units > 0) || units > 1e6)
                return usage_error(option + " needs a positive number, not '" + value + "'");
            (dpi ? arguments.picture.dpi : arguments.read.point_units) = units;
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    std::size_t wanted = arguments.beside ? 3 : 2;
    if (arguments.names.size() != wanted)
        return usage_error(arguments.beside ? "--beside needs two drawings and the picture"
                                            : "needs a drawing and the picture");
    return std::nullopt;
}

int fail(const std::string& what, const std::string& name, const std::string& reason)
{
    std::cerr << "gra2svg: " << what << ' ' << name << ": " << reason << '\n';
    return status_failed;
}

// The bytes of the drawing name means ("-": standard input), or the exit
// status of a failure.
std::optional<int> read_input(const std::string& name, std::string& bytes)
{
    std::istream* in = &std::cin;
    std::ifstream file;
    if (name != "-") {
        std::string path = find_name(name);
        std::error_code error;
        // This form of is_directory does not throw; when the path cannot be examined it returns
        // false, and the open below reports the failure.
        if (std::filesystem::is_directory(path, error))
            return fail("cannot read", name, "it is a directory");
        file.open(path, std::ios::binary);
        if (!file)
            return fail("cannot read", name, std::strerror(errno));
        in = &file;
    }
    char buffer[65536];
    // The last block usually comes up short, which fails the stream although gcount still holds
    // its bytes; testing gcount keeps that tail. An input of 70000 bytes arrives as 65536 and then
    // 4464.
    while (in->read(buffer, sizeof buffer) || in->gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in->gcount()));
    // Reaching the end sets only the eof and fail bits; the bad bit marks a real read error.
    if (in->bad())
        return fail("cannot read", name, std::strerror(errno));
    return std::nullopt;
}

// Spells a record's letter for a message: visible ASCII as it stands, any other byte, the space
// included, as \x and two hex digits. Byte 0x1B becomes \x1B, so control bytes from a drawing do
// not reach the terminal.
std::string shown_letter(const std::string& letter)
{
    if (letter.empty())
        return "(no letter)";
    std::string shown;
    for (char byte : letter) {
        // char may be signed; without the cast a byte above 0x7F could be negative and index
        // outside hex.
        auto c = static_cast<unsigned char>(byte);
        if (c >= 0x21 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        }
    }
    return shown;
}

std::string records(int count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

// Says on standard error which records of the drawing name were not drawn.
void report_left_out(const std::string& name, const Drawing& drawing)
{
    // The map keeps its letters in byte order, so the list comes out the same each run: X twice
    // and Y once gives "2 records X, 1 record Y".
    auto list = [](const std::map<std::string, int>& counts) {
        std::string text;
        for (const auto& [letter, count] : counts)
            text += (text.empty() ? "" : ", ") + records(count) + " " + shown_letter(letter);
        return text;
    };
    if (!drawing.unknown.empty())
        std::cerr << "gra2svg: " << name << ": not drawn, of no kind drawn: "
                  << list(drawing.unknown) << '\n';
    if (!drawing.damaged.empty())
        std::cerr << "gra2svg: " << name << ": not drawn, values missing or bad: "
                  << list(drawing.damaged) << '\n';
    if (drawing.after_end > 0)
        std::cerr << "gra2svg: " << name << ": not drawn, after the end record E: "
                  << records(drawing.after_end) << '\n';
}

// The directory part of a path, "." when it has none.
std::string directory_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at the front needs its own case, since the part before it is empty: /a.svg gives /,
    // while out/a.svg gives out.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The first bytes of the file at path.
std::string head_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[512] = {};
    in.read(head, sizeof head);
    // Built with gcount, the string keeps zero bytes and is as short as the file; a file that
    // cannot be opened gives an empty one.
    return std::string(head, static_cast<std::size_t>(in.gcount()));
}

// Refuses an output name that is one of the inputs or an existing file
// that is not a picture of gra2svg's: the exit status then.
std::optional<int> check_output(const std::string& output, const std::vector<std::string>& inputs)
{
    if (output == "-")
        return std::nullopt;
    struct stat target {};
    if (stat(output.c_str(), &target) != 0)
        return std::nullopt; // a new file
    for (const std::string& input : inputs) {
        // The input goes through find_name as it does in read_input, so the comparison is with the
        // file that will really be read, even when its letter case differs.
        if (input != "-" && same_file(find_name(input), output)) {
            std::cerr << "gra2svg: " << output << " is the drawing " << input
                      << ": nothing written\n";
            return status_usage;
        }
    }
    // Only a regular file is opened, as opening a pipe could block; anything else gets an empty
    // head and is judged by that.
    std::string head = S_ISREG(target.st_mode) ? head_of(output) : "";
    // Tested before the mark so that names given in the wrong order get a message that says so.
    if (head.rfind("%Ngraph GRAF", 0) == 0 || head.rfind(" Ngraph GRA file", 0) == 0) {
        std::cerr << "gra2svg: " << output
                  << " is a GRA drawing: nothing written (the drawing comes first, the "
                     "picture last)\n";
        return status_usage;
    }
    // picture_mark must lie wholly within the bytes head_of reads, or a second run could not
    // replace its own picture.
    if (head.find(picture_mark) == std::string::npos) {
        std::cerr << "gra2svg: " << output
                  << " exists and is not a picture gra2svg wrote: nothing written\n";
        return status_usage;
    }
    return std::nullopt;
}

// Writes the picture to a new file beside name and renames it into place,
// so that name holds either what it held or the whole picture.
int write_output(const std::string& name, const std::string& svg)
{
    if (name == "-") {
        if (!(std::cout << svg) || !std::cout.flush())
            return fail("cannot write", "standard output", std::strerror(errno));
        return 0;
    }
    // The temporary file shares the output's directory because a rename cannot cross file systems.
    // mkstemp fills in the X's in place, hence the writable data().
    std::string temporary = directory_of(name) + "/.gra2svg-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fail("cannot write", name, std::strerror(errno));
    // mkstemp creates the file for its owner alone, and the rename would carry those permissions
    // over to the picture.
    int error = give_usual_mode(fd);
    std::size_t done = 0;
    // One write may take only part of the data, so done moves on by what was accepted. An
    // interrupted write is tried again; a write of nothing becomes EIO, which keeps the loop from
    // spinning.
    while (error == 0 && done < svg.size()) {
        long n = write_some(fd, svg.data() + done, svg.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    // The descriptor is closed even after an error, and a failure that first shows at close counts
    // too, but does not hide an earlier one.
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = replace_file(temporary.c_str(), name.c_str());
    if (error != 0) {
        unlink(temporary.c_str());
        return fail("cannot write", name, std::strerror(error));
    }
    return 0;
}

// The lines of after that are not lines of before: what a conversion
// added or rewrote. A line that before holds n times is taken as kept for
// its first n appearances in after.
std::set<std::size_t> changed_lines(std::string_view before, std::string_view after)
{
    std::map<std::string_view, int> kept;
    for (std::string_view line : lines_of(before))
        ++kept[line];
    std::set<std::size_t> changed;
    std::vector<std::string_view> lines = lines_of(after);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto found = kept.find(lines[i]);
        if (found != kept.end() && found->second > 0)
            --found->second;
        else
            changed.insert(i);
    }
    return changed;
}

} // namespace

// The output name is checked before any drawing is read, so a refused name ends the run early. The
// inputs are all read before the first is parsed, because changed_lines needs both texts.
int main(int argc, char** argv)
{
    use_binary_standard_streams();
    Arguments arguments;
    // Tests whether a status is present, not its value: --help ends the run with 0.
    if (std::optional<int> status = parse_arguments(argc, argv, arguments))
        return *status;

    // parse_arguments has made sure of at least two names, so the subtraction cannot wrap.
    std::size_t inputs = arguments.names.size() - 1;
    std::vector<std::string> input_names(arguments.names.begin(),
                                         arguments.names.begin() + static_cast<long>(inputs));
    if (std::optional<int> status = check_output(arguments.names.back(), input_names))
        return *status;
    std::vector<std::string> contents(inputs);
    for (std::size_t i = 0; i < inputs; ++i)
        if (std::optional<int> status = read_input(input_names[i], contents[i]))
            return *status;
    std::vector<Drawing> drawings;
    // Remembered rather than returned at once, so that both drawings get their messages before the
    // run stops.
    bool nothing = false;
    for (std::size_t i = 0; i < inputs; ++i) {
        const std::string& name = input_names[i];
        // A fresh copy for each drawing keeps the highlighted lines of the second from touching
        // the first.
        ReadOptions read = arguments.read;
        if (arguments.beside && i == 1)
            read.highlighted = changed_lines(contents[0], contents[1]);
        // Two drawings in one picture get ids starting with drawing1- and drawing2-, which keeps
        // them from clashing; a single one needs no prefix.
        std::string prefix = inputs > 1 ? "drawing" + std::to_string(i + 1) + "-" : "";
        drawings.push_back(read_drawing(contents[i], prefix, read));
        report_left_out(name, drawings.back());
        if (contents[i].empty()) {
            std::cerr << "gra2svg: " << name << ": the drawing is empty\n";
            nothing = true;
        } else if (drawings.back().drawn == 0) {
            std::cerr << "gra2svg: " << name << ": nothing drawn\n";
            nothing = true;
        }
    }
    if (nothing) {
        std::cerr << "gra2svg: nothing written\n";
        return status_failed;
    }
    Picture made =
        arguments.beside
            ? picture_beside(drawings[0], utf8_from_name(arguments.names[0]), drawings[1],
                             utf8_from_name(arguments.names[1]), arguments.picture)
            : picture(drawings[0], arguments.picture);
    for (std::size_t i = 0; i < inputs; ++i) {
        // Converts drawing units to pixels: text 30 units high at 0.02 pixels per unit is 0.6
        // pixels and gets the warning. A smallest_text of 0 means no text was drawn. The warning
        // leaves the exit status alone.
        double smallest = drawings[i].smallest_text * made.pixels_per_unit;
        if (drawings[i].smallest_text > 0 && smallest < 1)
            std::cerr << "gra2svg: " << input_names[i] << ": warning: text " << smallest
                      << " pixels high at this size is too small to read\n";
    }
    return write_output(arguments.names.back(), made.svg);
}
