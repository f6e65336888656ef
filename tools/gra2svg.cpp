// gra2svg: draws a GRA drawing as an SVG picture, as a reader of the page
// would see it, so that a drawing can be looked at before and after striper
// has been over it; with --beside, both in one picture.
//
// Standard library only, and nothing of striper's own library: it reads
// GRA its own simple way.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cp932.h"
#include "drawing.h"
#include "find_name.h"
#include "picture.h"

#ifndef GRA2SVG_VERSION
#define GRA2SVG_VERSION "unknown"
#endif

namespace {

using namespace gra2svg;

constexpr int status_failed = 1, status_usage = 2;

constexpr const char* usage_text =
    "usage: gra2svg [--crop] [--point UNITS] IN.GRA OUT.svg\n"
    "       gra2svg [--crop] [--point UNITS] --beside BEFORE.GRA AFTER.GRA OUT.svg\n";

constexpr const char* help_text =
    "Draws a GRA drawing as an SVG picture: lines, line-to paths, circles,\n"
    "arcs, boxes, text and marks, in their styles and colours, on the page.\n"
    "\n"
    "  --beside       draw two drawings side by side at one scale, each with\n"
    "                 its file name above it (before and after striper)\n"
    "  --crop         show what is drawn, with a margin, not the whole page\n"
    "  --point UNITS  drawing units (1/100 mm) to one point of font size\n"
    "                 (default 6.25; 35.28 is the printer's point)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "OUT.svg - writes the picture to standard output. Input names are found\n"
    "blind to letter case. Records that are not drawn are counted on\n"
    "standard error. See gra2svg(1).\n";

struct Arguments {
    bool beside = false;
    Frame frame = Frame::page;
    ReadOptions read;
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
            arguments.frame = Frame::extent;
        } else if (arg == "--point" || arg.rfind("--point=", 0) == 0) {
            std::string value;
            if (arg == "--point") {
                if (++i == argc)
                    return usage_error("--point needs a number");
                value = argv[i];
            } else {
                value = arg.substr(8);
            }
            std::size_t used = 0;
            double units = 0;
            try {
                units = std::stod(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != value.size() || !(units > 0) || units > 1e6)
                return usage_error("--point needs a positive number, not '" + value + "'");
            arguments.read.point_units = units;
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
        if (std::filesystem::is_directory(path, error))
            return fail("cannot read", name, "it is a directory");
        file.open(path, std::ios::binary);
        if (!file)
            return fail("cannot read", name, std::strerror(errno));
        in = &file;
    }
    char buffer[65536];
    while (in->read(buffer, sizeof buffer) || in->gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in->gcount()));
    if (in->bad())
        return fail("cannot read", name, std::strerror(errno));
    return std::nullopt;
}

std::string shown_letter(const std::string& letter)
{
    if (letter.empty())
        return "(no letter)";
    std::string shown;
    for (unsigned char c : letter) {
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

int write_output(const std::string& name, const std::string& svg)
{
    if (name == "-") {
        if (!(std::cout << svg) || !std::cout.flush())
            return fail("cannot write", "standard output", std::strerror(errno));
        return 0;
    }
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out)
        return fail("cannot write", name, std::strerror(errno));
    if (!(out << svg) || !out.flush()) {
        int error = errno;
        out.close();
        std::error_code ignored;
        std::filesystem::remove(name, ignored);
        return fail("cannot write", name, std::strerror(error));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (std::optional<int> status = parse_arguments(argc, argv, arguments))
        return *status;

    std::size_t inputs = arguments.names.size() - 1;
    std::vector<Drawing> drawings;
    for (std::size_t i = 0; i < inputs; ++i) {
        const std::string& name = arguments.names[i];
        std::string bytes;
        if (std::optional<int> status = read_input(name, bytes))
            return *status;
        std::string prefix = inputs > 1 ? "drawing" + std::to_string(i + 1) + "-" : "";
        drawings.push_back(read_drawing(bytes, prefix, arguments.read));
        report_left_out(name, drawings.back());
    }
    std::string svg =
        arguments.beside
            ? picture_beside(drawings[0], utf8_from_name(arguments.names[0]), drawings[1],
                             utf8_from_name(arguments.names[1]), arguments.frame)
            : picture(drawings[0], arguments.frame);
    return write_output(arguments.names.back(), svg);
}
