// gra2svg: draws a GRA drawing as an SVG picture, as Ngraph draws it, so
// that a drawing can be looked at before and after striper has been over
// it; with --beside, both in one picture.
//
// The standard library and POSIX, and of striper only its file layer: it
// reads GRA its own simple way. Each drawing is read twice, first to learn
// its extent and what cannot be drawn, then to write its elements as they
// are read, so that memory does not grow with the drawing.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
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
#include "fonts.h"
#include "picture.h"
#include "records.h"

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
    "usage: gra2svg [OPTION]... IN.GRA OUT.svg\n"
    "       gra2svg [OPTION]... --beside BEFORE.GRA AFTER.GRA OUT.svg\n";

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
    "  --ngraph-ini FILE  take Ngraph's font table from FILE (default: the\n"
    "                 user's Ngraph.ini, else the system's, as Ngraph does)\n"
    "  --alpha        draw colours with their alpha (Ngraph 6 draws them\n"
    "                 opaque)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "OUT.svg - writes the picture to standard output. OUT.svg is never an\n"
    "input, a name that ends in .gra, nor an existing file that gra2svg did\n"
    "not write. Input names are found blind to letter case. Records that are\n"
    "not drawn are counted on standard error. See gra2svg(1).\n";

struct Arguments {
    bool beside = false;
    PictureOptions picture;
    ReadOptions read;
    std::optional<std::string> ngraph_ini;
    // In the order given: the drawings first, the picture last. After a successful parse there are
    // two, or three with --beside.
    std::vector<std::string> names;
};

// The value of an option that takes one: the next argument, or what
// follows "=" in this one; none when it is missing.
std::optional<std::string> option_value(const std::string& option, int argc, char** argv, int& i)
{
    std::string arg = argv[i];
    if (arg != option)
        return arg.substr(option.size() + 1);
    if (++i == argc)
        return std::nullopt;
    return std::string(argv[i]);
}

bool is_option(const std::string& arg, const std::string& option)
{
    return arg == option || arg.rfind(option + "=", 0) == 0;
}

int usage_error(const std::string& what)
{
    std::cerr << "gra2svg: " << what << '\n' << usage_text;
    return status_usage;
}

// The arguments, or the exit status when the run ends here.
std::optional<int> parse_arguments(int argc, char** argv, Arguments& arguments)
{
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            arguments.names.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--help") {
            std::cout << usage_text << '\n' << help_text;
            return std::cout.flush() ? 0 : status_failed;
        } else if (arg == "--version") {
            std::cout << "gra2svg (striper) " GRA2SVG_VERSION "\n";
            return std::cout.flush() ? 0 : status_failed;
        } else if (arg == "--beside") {
            arguments.beside = true;
        } else if (arg == "--crop") {
            arguments.picture.frame = Frame::extent;
        } else if (arg == "--alpha") {
            arguments.read.alpha = true;
        } else if (is_option(arg, "--ngraph-ini")) {
            std::optional<std::string> file = option_value("--ngraph-ini", argc, argv, i);
            if (!file || file->empty())
                return usage_error("--ngraph-ini needs a file");
            arguments.ngraph_ini = *file;
        } else if (is_option(arg, "--point") || is_option(arg, "--dpi")) {
            bool dpi = arg.rfind("--dpi", 0) == 0;
            std::string option = dpi ? "--dpi" : "--point";
            std::optional<std::string> given = option_value(option, argc, argv, i);
            if (!given)
                return usage_error(option + " needs a number");
            std::string value = *given;
            std::size_t used = 0;
            double units = 0;
            try {
                units = std::stod(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != value.size() || !(units > 0) || units > 1e6)
                return usage_error(option + " needs a positive number, not '" + value + "'");
            (dpi ? arguments.picture.dpi : arguments.read.point_units) = units;
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    std::size_t wanted = arguments.beside ? 3 : 2, given = arguments.names.size();
    if (given != wanted) {
        std::string what = arguments.beside
                               ? "--beside takes three names, the drawing before, the drawing "
                                 "after and the picture (BEFORE.GRA AFTER.GRA OUT.svg)"
                               : "takes two names, the drawing and the picture (IN.GRA OUT.svg)";
        what += ", not " + std::to_string(given);
        if (!arguments.beside && given == 3)
            what += "; two drawings side by side need --beside";
        return usage_error(what);
    }
    return std::nullopt;
}

int fail(const std::string& what, const std::string& name, const std::string& reason)
{
    std::cerr << "gra2svg: " << what << ' ' << name << ": " << reason << '\n';
    return status_failed;
}

// An input drawing, open for reading from its start as often as needed.
struct Input {
    std::string name; // as given
    std::FILE* file = nullptr;

    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input()
    {
        if (file)
            std::fclose(file);
    }
};

// Opens the drawing name means ("-": standard input, copied into a
// temporary file so that it can be read twice), or gives the exit status
// of a failure.
std::optional<int> open_input(const std::string& name, Input& input)
{
    input.name = name;
    if (name == "-") {
        input.file = temporary_file();
        if (!input.file)
            return fail("cannot read", "standard input", std::strerror(errno));
        char buffer[65536];
        while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
            auto got = static_cast<std::size_t>(std::cin.gcount());
            if (std::fwrite(buffer, 1, got, input.file) != got)
                return fail("cannot read", "standard input", std::strerror(errno));
        }
        if (std::cin.bad() || std::fflush(input.file) != 0)
            return fail("cannot read", "standard input", std::strerror(errno));
        return std::nullopt;
    }
    std::string path = find_name(name);
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return fail("cannot read", name, "it is a directory");
    input.file = std::fopen(path.c_str(), "rb");
    if (!input.file)
        return fail("cannot read", name, std::strerror(errno));
    return std::nullopt;
}

// A reading of an input from its first line.
LineReader lines_from_start(const Input& input)
{
    std::rewind(input.file);
    return LineReader(input.file);
}

// The form of an input, from its first lines.
Form form_of_input(const Input& input)
{
    LineReader lines = lines_from_start(input);
    return form_of(lines);
}

// The exit status when reading an input failed.
std::optional<int> read_failure(const Input& input, const LineReader& lines)
{
    if (!lines.failed())
        return std::nullopt;
    return fail("cannot read", input.name == "-" ? "standard input" : input.name,
                std::strerror(lines.error()));
}

// Ngraph's font table, and where it came from.
struct Fonts {
    FontTable table;
    std::string source; // the file, or a description of the shipped table
};

std::optional<std::string> file_bytes(const std::string& path, int& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        error = errno;
        return std::nullopt;
    }
    return bytes;
}

// The font table of the Ngraph.ini the option names, or of the first one
// where Ngraph looks; Ngraph's shipped table where there is none. The exit
// status when the named file cannot be read.
std::optional<int> load_fonts(const Arguments& arguments, Fonts& fonts)
{
    if (arguments.ngraph_ini) {
        std::error_code ignored;
        if (std::filesystem::is_directory(*arguments.ngraph_ini, ignored))
            return fail("cannot read", *arguments.ngraph_ini, "it is a directory");
        int error = 0;
        std::optional<std::string> bytes = file_bytes(*arguments.ngraph_ini, error);
        if (!bytes)
            return fail("cannot read", *arguments.ngraph_ini, std::strerror(error));
        fonts = {FontTable::read(*bytes), *arguments.ngraph_ini};
        return std::nullopt;
    }
    for (const std::string& place : ngraph_ini_places()) {
        std::error_code error;
        if (!std::filesystem::exists(place, error))
            continue;
        // Ngraph takes the first file that is there; one it cannot read
        // gives it no font table at all.
        int ignored = 0;
        fonts = {FontTable::read(file_bytes(place, ignored).value_or("")), place};
        return std::nullopt;
    }
    fonts = {FontTable::shipped(), "the table Ngraph ships"};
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
    auto list = [](const std::map<std::string, int>& counts) {
        std::string text;
        for (const auto& [letter, count] : counts)
            text += (text.empty() ? "" : ", ") + records(count) + " " + shown_letter(letter);
        return text;
    };
    if (!drawing.unknown.empty() || drawing.unknown_others > 0) {
        std::string others = drawing.unknown_others == 0 ? ""
                             : records(drawing.unknown_others) + " of other letters";
        std::string known = list(drawing.unknown);
        std::cerr << "gra2svg: " << name << ": not drawn, of no kind drawn: " << known
                  << (known.empty() || others.empty() ? "" : ", ") << others << '\n';
    }
    if (!drawing.damaged.empty())
        std::cerr << "gra2svg: " << name << ": not drawn, values missing or bad: "
                  << list(drawing.damaged) << '\n';
    if (drawing.after_end > 0)
        std::cerr << "gra2svg: " << name << ": not drawn, after the end record E: "
                  << records(drawing.after_end) << '\n';
    if (drawing.too_long > 0) {
        std::cerr << "gra2svg: " << name << ": not drawn, longer than "
                  << (longest_record >> 20) << " MiB: "
                  << records(static_cast<int>(drawing.too_long))
                  << (drawing.too_long == 1 ? " (line " : " (lines ");
        for (std::size_t i = 0; i < drawing.too_long_lines.size(); ++i)
            std::cerr << (i == 0 ? "" : ", ") << drawing.too_long_lines[i] + 1;
        std::cerr << (drawing.too_long > drawing.too_long_lines.size() ? ", ...)\n" : ")\n");
    }
    if (drawing.cut_line)
        std::cerr << "gra2svg: " << name << ": warning: the drawing ends inside the record of line "
                  << *drawing.cut_line + 1 << ", which may be cut short\n";
}

// Says on standard error which fonts Ngraph would draw no text in.
void report_faceless(const std::string& name, const Drawing& drawing, const Fonts& fonts)
{
    if (drawing.faceless_fonts.empty())
        return;
    std::string names;
    for (const std::string& font : drawing.faceless_fonts)
        if (font != "Sans-serif")
            names += (names.empty() ? "" : ", ") + font;
    std::cerr << "gra2svg: " << name << ": warning: the font table of " << fonts.source
              << " has no face for "
              << (names.empty() ? "Sans-serif" : names + ", nor for Sans-serif")
              << ", so Ngraph draws no text in "
              << (drawing.faceless_fonts.size() == 1 ? "it" : "them")
              << "; drawn in the faces of the table Ngraph ships\n";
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

bool ends_in_gra(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".gra";
}

// Refuses an output name that is one of the inputs, a drawing's name, or an
// existing file that is not a picture of gra2svg's: the exit status then.
std::optional<int> check_output(const std::string& output, const std::vector<std::string>& inputs)
{
    if (output == "-")
        return std::nullopt;
    auto refuse_drawing_name = [&]() -> std::optional<int> {
        if (!ends_in_gra(output))
            return std::nullopt;
        std::cerr << "gra2svg: " << output
                  << ": a name that ends in .gra is a drawing's: nothing written (the picture's "
                     "name comes last and ends in .svg)\n";
        return status_usage;
    };
    struct stat target {};
    if (stat(output.c_str(), &target) != 0)
        return refuse_drawing_name(); // a new file
    for (const std::string& input : inputs) {
        if (input != "-" && same_file(find_name(input), output)) {
            std::cerr << "gra2svg: " << output << " is the drawing " << input
                      << ": nothing written\n";
            return status_usage;
        }
    }
    std::string head = S_ISREG(target.st_mode) ? head_of(output) : "";
    if (head.rfind("%Ngraph GRAF", 0) == 0 || head.rfind(" Ngraph GRA file", 0) == 0) {
        std::cerr << "gra2svg: " << output
                  << " is a GRA drawing: nothing written (the drawing comes first, the "
                     "picture last)\n";
        return status_usage;
    }
    if (std::optional<int> refused = refuse_drawing_name())
        return refused;
    if (head.find(picture_mark) == std::string::npos) {
        std::cerr << "gra2svg: " << output
                  << " exists and is not a picture gra2svg wrote: nothing written\n";
        return status_usage;
    }
    return std::nullopt;
}

// The picture's bytes into a file descriptor, through a buffer.
class FileOutput : public Output {
public:
    explicit FileOutput(int fd) : fd_(fd) { buffer_.reserve(buffer_size); }

    void write(std::string_view text) override
    {
        if (text.size() >= buffer_size) {
            // A long element goes out as it is, not through a copy.
            flush();
            write_all(text);
            return;
        }
        buffer_ += text;
        if (buffer_.size() >= buffer_size)
            flush();
    }

    // 0, or the errno of the first failure.
    int flush()
    {
        write_all(buffer_);
        buffer_.clear();
        return error_;
    }

private:
    void write_all(std::string_view text)
    {
        std::size_t done = 0;
        while (error_ == 0 && done < text.size()) {
            long n = write_some(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error_ = n < 0 ? errno : EIO;
            else
                done += static_cast<std::size_t>(n);
        }
    }

    static constexpr std::size_t buffer_size = std::size_t{1} << 16;
    int fd_;
    std::string buffer_;
    int error_ = 0;
};

// Writes the picture: each drawing read again, its elements written as
// they are read. A read failure is said and gives its exit status.
void write_picture(Output& out, const PicturePlan& plan, const std::vector<Input>& inputs,
                  const std::vector<Drawing>& drawings, const std::vector<ReadOptions>& reads,
                  std::optional<int>& read_status)
{
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        out.write(plan.before[i]);
        LineReader lines = lines_from_start(inputs[i]);
        draw_drawing(lines, drawings[i], reads[i], plan.targets[i], out);
        if ((read_status = read_failure(inputs[i], lines)))
            return;
        out.write(plan.after[i]);
    }
    out.write(plan.end);
}

// Writes the picture to a new file beside name and renames it into place,
// so that name holds either what it held or the whole picture; "-" is
// standard output.
int write_output(const std::string& name, const PicturePlan& plan,
                 const std::vector<Input>& inputs, const std::vector<Drawing>& drawings,
                 const std::vector<ReadOptions>& reads)
{
    std::optional<int> read_status;
    if (name == "-") {
        FileOutput out(1);
        write_picture(out, plan, inputs, drawings, reads, read_status);
        if (read_status)
            return *read_status;
        if (int error = out.flush())
            return fail("cannot write", "standard output", std::strerror(error));
        return 0;
    }
    std::string temporary = directory_of(name) + "/.gra2svg-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fail("cannot write", name, std::strerror(errno));
    int error = give_usual_mode(fd);
    if (error == 0) {
        FileOutput out(fd);
        write_picture(out, plan, inputs, drawings, reads, read_status);
        error = out.flush();
    }
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && !read_status)
        error = replace_file(temporary.c_str(), name.c_str());
    if (error != 0 || read_status) {
        unlink(temporary.c_str());
        if (read_status)
            return *read_status;
        return fail("cannot write", name, std::strerror(error));
    }
    return 0;
}

// A line's hash, by which the lines of two drawings are compared.
std::uint64_t line_hash(std::string_view line)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : line) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The lines of after that are not lines of before: what a conversion
// added or rewrote. A line that before holds n times is taken as kept for
// its first n appearances in after. Lines are told apart by a 64-bit hash
// of their bytes; before costs 12 bytes for each line it holds.
std::optional<int> changed_lines(const Input& before, const Input& after,
                                 std::vector<bool>& changed)
{
    Line line;
    std::size_t count = 0;
    LineReader counting = lines_from_start(before);
    while (counting.next(line))
        ++count;
    if (std::optional<int> status = read_failure(before, counting))
        return status;
    std::vector<std::uint64_t> hashes;
    hashes.reserve(count);
    LineReader reading = lines_from_start(before);
    while (reading.next(line) && hashes.size() < count)
        hashes.push_back(line_hash(line.text));
    if (std::optional<int> status = read_failure(before, reading))
        return status;
    std::sort(hashes.begin(), hashes.end());
    // Each hash once, with how many times before holds it.
    std::vector<std::uint32_t> kept;
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (distinct > 0 && hashes[distinct - 1] == hashes[i]) {
            ++kept.back();
            continue;
        }
        hashes[distinct++] = hashes[i];
        kept.push_back(1);
    }
    hashes.resize(distinct);
    hashes.shrink_to_fit();
    LineReader after_lines = lines_from_start(after);
    while (after_lines.next(line)) {
        auto found = std::lower_bound(hashes.begin(), hashes.end(), line_hash(line.text));
        bool keeps = found != hashes.end() && *found == line_hash(line.text) &&
                     kept[static_cast<std::size_t>(found - hashes.begin())] > 0;
        if (keeps)
            --kept[static_cast<std::size_t>(found - hashes.begin())];
        if (changed.size() <= line.index)
            changed.resize(line.index + 1);
        changed[line.index] = !keeps;
    }
    return read_failure(after, after_lines);
}

} // namespace

int main(int argc, char** argv)
{
    use_binary_standard_streams();
    Arguments arguments;
    if (std::optional<int> status = parse_arguments(argc, argv, arguments))
        return *status;

    std::size_t count = arguments.names.size() - 1;
    std::vector<std::string> input_names(arguments.names.begin(),
                                         arguments.names.begin() + static_cast<long>(count));
    if (std::optional<int> status = check_output(arguments.names.back(), input_names))
        return *status;
    Fonts fonts;
    if (std::optional<int> status = load_fonts(arguments, fonts))
        return *status;
    arguments.read.fonts = &fonts.table;
    std::vector<Input> inputs(count);
    for (std::size_t i = 0; i < count; ++i)
        if (std::optional<int> status = open_input(input_names[i], inputs[i]))
            return *status;

    std::vector<bool> changed;
    std::vector<ReadOptions> reads(count, arguments.read);
    if (arguments.beside) {
        if (std::optional<int> status = changed_lines(inputs[0], inputs[1], changed))
            return *status;
        reads[1].highlighted = &changed;
    }
    std::vector<Drawing> drawings;
    bool nothing = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = input_names[i];
        Form form = form_of_input(inputs[i]);
        LineReader lines = lines_from_start(inputs[i]);
        drawings.push_back(measure_drawing(lines, form, reads[i]));
        if (std::optional<int> status = read_failure(inputs[i], lines))
            return *status;
        report_left_out(name, drawings.back());
        report_faceless(name, drawings.back(), fonts);
        if (drawings.back().empty) {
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
    PicturePlan plan = arguments.beside
                           ? plan_beside(drawings[0], utf8_from_name(arguments.names[0]),
                                         drawings[1], utf8_from_name(arguments.names[1]),
                                         arguments.picture)
                           : plan_picture(drawings[0], arguments.picture);
    for (std::size_t i = 0; i < count; ++i) {
        double smallest = drawings[i].smallest_text * plan.pixels_per_unit;
        if (drawings[i].smallest_text > 0 && smallest < 1)
            std::cerr << "gra2svg: " << input_names[i] << ": warning: text " << smallest
                      << " pixels high at this size is too small to read\n";
    }
    return write_output(arguments.names.back(), plan, inputs, drawings, reads);
}
