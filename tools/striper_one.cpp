// striper-one: converts one drawing by running striper on it, and tells by
// its exit status and one line whether the drawing was converted, so that
// a loop, xargs or GNU parallel can convert many.
//
// striper ends with status 0 whatever happened; striper-one decides by the
// files (no work file left, a new file under the drawing's name) and by the
// report that striper wrote. It never changes what striper does: the
// arguments reach it as they were given, with this program's standard
// input and error, and no shell runs in between.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_charset.h"
#include "platform/files.h"
#include "sjis/sjis.h"
#include "striper_one_steps.h"

#ifndef STRIPER_ONE_VERSION
#define STRIPER_ONE_VERSION "unknown"
#endif

namespace {

using namespace striper_one;

// The exit statuses, one for each way a drawing is not converted.
enum Status : int {
    converted = 0,
    reported_error = 1,     // striper's report of an error
    usage = 2,              // this program's arguments
    no_such_drawing = 3,    // error 53, nothing renamed
    work_file_in_way = 4,   // error 58: a work file from an earlier run
    interrupted = 5,        // *Break*
    run_lost = 125,         // striper ended without a report, or its run was lost
    cannot_start = 126,     // striper is there but does not start
    striper_missing = 127,  // no striper
};

constexpr const char* usage_text =
    "usage: striper-one [--striper PROGRAM] FILE[.GRA] [/C]\n";

constexpr const char* help_text =
    "Converts one GRA drawing with striper, and ends with a status that says\n"
    "how it went; one line says it too, on standard error when the drawing\n"
    "was not converted.\n"
    "\n"
    "  0    converted (no work file left, a new file under the name)\n"
    "  1    not converted: striper's report of an error\n"
    "  2    the arguments of striper-one are wrong\n"
    "  3    no such drawing (error 53), nothing renamed\n"
    "  4    a work file NAME.$$$ is already there (error 58)\n"
    "  5    *Break*: the run was interrupted\n"
    "  125  striper ended without a report and without converting\n"
    "  126  striper cannot be started; 127 striper was not found\n"
    "\n"
    "The arguments go to striper as they are, /C among them, and name the\n"
    "drawing as for striper. striper is the program beside striper-one, else\n"
    "the one on PATH, or PROGRAM. A signal that ends the run (CTRL+C,\n"
    "SIGTERM) ends striper-one by that signal after its line.\n"
    "See striper-one(1).\n";

// The English glosses of striper's error texts, for a character set that
// cannot show them.
struct Gloss {
    int code;
    const char* text;
};
constexpr Gloss glosses[] = {
    {2, "syntax error"},
    {5, "argument out of range"},
    {6, "overflow"},
    {7, "out of memory"},
    {9, "subscript out of range"},
    {13, "type mismatch"},
    {14, "out of text space"},
    {24, "device timeout"},
    {25, "device fault"},
    {27, "out of paper"},
    {53, "file not found"},
    {57, "device I/O error"},
    {58, "file already exists"},
    {61, "disk full"},
    {62, "end of file reached"},
    {64, "bad file name"},
    {67, "too many files"},
    {68, "device not ready"},
    {70, "write-protected"},
    {71, "disk not ready"},
    {72, "disk fault"},
    {75, "path/file access error"},
    {76, "path not found"},
};

// --- The drawing's name, as striper takes it from its command tail -------

// A blank, or a full-width space of the encoding: its bytes, else 0.
std::size_t full_width_space_bytes(std::string_view s, std::size_t i, Encoding encoding)
{
    if (encoding == Encoding::shift_jis)
        return s.compare(i, 2, "\x81\x40") == 0 ? 2 : 0;
    if (encoding == Encoding::utf8)
        return s.compare(i, 3, "\xE3\x80\x80") == 0 ? 3 : 0;
    return 0;
}

std::string trimmed(std::string_view s, Encoding encoding)
{
    std::size_t from = 0;
    while (from < s.size()) {
        if (s[from] == ' ')
            ++from;
        else if (std::size_t n = full_width_space_bytes(s, from, encoding))
            from += n;
        else
            break;
    }
    // From the end a full-width space is known by its bytes alone.
    std::size_t to = s.size();
    while (to > from) {
        if (s[to - 1] == ' ')
            --to;
        else if (encoding == Encoding::shift_jis && to - from >= 2 &&
                 s.compare(to - 2, 2, "\x81\x40") == 0)
            to -= 2;
        else if (encoding == Encoding::utf8 && to - from >= 3 &&
                 s.compare(to - 3, 3, "\xE3\x80\x80") == 0)
            to -= 3;
        else
            break;
    }
    return std::string(s.substr(from, to - from));
}

// The byte offset of the first character of s that begins pattern, or npos.
std::size_t find_at_character(std::string_view s, std::string_view pattern, Encoding encoding)
{
    for (std::size_t i = 0; i < s.size(); i += char_bytes_in(encoding, s.data(), s.size(), i))
        if (s.compare(i, pattern.size(), pattern) == 0 && i + pattern.size() <= s.size())
            return i;
    return std::string_view::npos;
}

struct DrawingName {
    Encoding encoding = Encoding::shift_jis;
    std::string shown;   // the name as given, the switch taken out
    std::string input;   // the name striper looks for: upper case, ".GRA"
    std::string spelled; // the user's spelling of it, preferred on disk
};

// The name of the drawing as striper's start-up takes it from the command
// tail: the arguments joined by blanks, leading blanks skipped, cut at CR
// or NUL, the first "/C" blanked, both ends trimmed, the name cut at its
// first ".GRA" and looked for with ".GRA", its letters upper-cased, the
// user's spelling first. Nothing when no name is left.
std::optional<DrawingName> drawing_name(int argc, char** argv, int first)
{
    std::string tail;
    for (int i = first; i < argc; ++i)
        tail += (i > first ? " " : "") + std::string(argv[i]);
    std::size_t start = tail.find_first_not_of(' ');
    tail.erase(0, start == std::string::npos ? tail.size() : start);
    tail.erase(std::min(tail.find('\r'), tail.size()));
    DrawingName name;
    name.encoding = platform::user_text_encoding(tail);
    const Encoding encoding = name.encoding;
    std::string upper = tail;
    for (std::size_t i = 0; i < upper.size();
         i += char_bytes_in(encoding, upper.data(), upper.size(), i))
        if (upper[i] >= 'a' && upper[i] <= 'z')
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    std::string given = trimmed(tail, encoding);
    upper = trimmed(upper, encoding);
    std::size_t switch_at = find_at_character(upper, "/C", encoding);
    if (switch_at != std::string::npos) {
        upper.replace(switch_at, 2, "  ");
        given.replace(switch_at, 2, "  ");
    }
    upper = trimmed(upper, encoding);
    given = trimmed(given, encoding);
    if (upper.empty())
        return std::nullopt;
    name.shown = given;
    std::size_t ending_at = find_at_character(upper, ".GRA", encoding);
    std::string given_ending = ".GRA";
    if (ending_at != std::string::npos) {
        upper.erase(ending_at);
        given_ending = given.substr(ending_at, 4);
        given.erase(ending_at);
    }
    name.input = upper + ".GRA";
    name.spelled = given + given_ending;
    return name;
}

// --- The files ------------------------------------------------------------

// What the files say about the drawing at one moment.
struct Files {
    std::optional<FileId> drawing; // the regular file under the name
    std::string entry;             // the drawing's last part, as spelled on disk
    bool work_file = false;        // its work file NAME.$$$, in any letter case
    std::string work_path;         // that work file's path, as spelled on disk
};

Files look_at_files(const DrawingName& name)
{
    Files files;
    // A fresh look every time: a directory keeps the names it has read.
    platform::ResolvedName found =
        platform::resolve_name(name.input, name.encoding, name.spelled);
    if (!found.found || found.directory || found.special)
        return files;
    files.drawing = regular_file_id(found.path, name.encoding);
    files.entry = found.entry;
    // The work name follows the drawing's spelling on disk.
    std::string work_entry = found.entry.substr(0, found.entry.size() - 4) + ".$$$";
    files.work_file = platform::has_entry(found.parent, work_entry, name.encoding);
    std::string work_path = found.path.substr(0, found.path.size() - 4) + ".$$$";
    if (files.work_file) {
        platform::ResolvedName work = platform::resolve_name(work_path, name.encoding);
        files.work_path = work.found ? work.path : work_path;
    }
    return files;
}

// --- striper's output -------------------------------------------------------

constexpr std::string_view line_end = "\r\n";
constexpr std::string_view break_text = "*Break*";
constexpr std::string_view location_start = "line=[No line number]  module=STRIPMOD at address ";

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// True when bytes begin the last line of a report (the place of the
// failure, "HHHH:HHHH" and CR LF), or, with whole, are that line.
bool is_location(std::string_view bytes, bool whole)
{
    static constexpr std::string_view place = "HHHH:HHHH\r\n";
    const std::size_t size = location_start.size() + place.size();
    if (bytes.size() > size || (whole && bytes.size() != size))
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char wanted =
            i < location_start.size() ? location_start[i] : place[i - location_start.size()];
        if (wanted == 'H' ? !is_hex_digit(bytes[i]) : bytes[i] != wanted)
            return false;
    }
    return true;
}

// True when bytes are the start of striper's report or of *Break*, as they
// stand right behind the follow-up command's line: a command that did not
// run (its line too long, its interpreter missing, an interrupt first).
bool could_begin_report(std::string_view bytes)
{
    if (break_text.substr(0, bytes.size()) == bytes)
        return true;
    if (bytes.size() < line_end.size())
        return line_end.substr(0, bytes.size()) == bytes;
    if (bytes.substr(0, 2) != line_end)
        return false;
    std::size_t text_end = bytes.find(line_end, 2);
    if (text_end == std::string_view::npos)
        return bytes.size() < 512;
    return is_location(bytes.substr(text_end + 2), false);
}

// True when bytes are striper's report, the three lines, or *Break*, and
// nothing else.
bool is_whole_report(std::string_view bytes)
{
    if (bytes == break_text)
        return true;
    std::size_t text_end = bytes.find(line_end, 2);
    if (bytes.substr(0, 2) != line_end || text_end == std::string_view::npos)
        return false;
    return is_location(bytes.substr(text_end + 2), true);
}

// The report at the end of striper's console output: its error text, or
// *Break*.
struct Report {
    bool any = false;
    bool interrupted = false;
    std::string text; // Shift-JIS, as striper wrote it
    int code = -1;    // the number behind "(ERR=", -1 when there is none
};

Report report_of(std::string_view out)
{
    Report report;
    if (out.size() >= break_text.size() && out.substr(out.size() - break_text.size()) == break_text) {
        report.any = report.interrupted = true;
        report.text = break_text;
        return report;
    }
    // The last line: the place of the failure.
    const std::size_t location_bytes = location_start.size() + 9 + line_end.size();
    if (out.size() < location_bytes + 2 * line_end.size() ||
        !is_location(out.substr(out.size() - location_bytes), true))
        return report;
    std::string_view before = out.substr(0, out.size() - location_bytes);
    if (before.size() < 2 || before.substr(before.size() - 2) != line_end)
        return report;
    before.remove_suffix(2);
    std::size_t start = before.rfind(line_end);
    report.any = true;
    report.text = before.substr(start == std::string_view::npos ? 0 : start + 2);
    std::size_t code_at = report.text.rfind("(ERR=");
    if (code_at != std::string::npos && report.text.back() == ')') {
        std::string digits = report.text.substr(code_at + 5, report.text.size() - code_at - 6);
        if (!digits.empty() && digits.size() <= 3 &&
            digits.find_first_not_of("0123456789") == std::string::npos)
            report.code = std::stoi(digits);
    }
    return report;
}

// The characters of text but for the quotes and escapes that a command
// line may put around and into a name.
std::string without_quoting(std::string_view text)
{
    std::string bare;
    for (char c : text)
        if (c != '\'' && c != '"' && c != '\\' && c != '^')
            bare += c;
    return bare;
}

// What striper writes, taken apart as it comes: its dialogue (kept, for the
// report at its end) and, behind the follow-up command's line, the
// command's own output, passed on.
class Output {
public:
    // template_text: STRIPER's template when it holds *.GRA; the line that
    // striper shows for it begins as the template does in front of *.GRA,
    // ends as the template behind it, its first "&" made "%", and holds
    // the drawing's name (entry, its last part on disk) in between, quoted
    // or not.
    Output(const std::optional<std::string>& template_text, std::string_view entry)
        : entry_(without_quoting(entry))
    {
        if (!template_text || entry_.empty())
            return;
        std::size_t pattern = template_text->find("*.GRA");
        if (pattern == std::string::npos)
            return;
        command_begins_ = template_text->substr(0, pattern);
        command_ends_ = template_text->substr(pattern + 5);
        std::size_t marker = command_ends_.find('&');
        if (marker != std::string::npos)
            command_ends_[marker] = '%';
        looking_for_command_ = true;
    }

    void take(std::string_view bytes)
    {
        if (passing_) {
            pass_on(bytes);
            return;
        }
        if (behind_command_) {
            held_.append(bytes);
            if (!could_begin_report(held_)) {
                passing_ = true;
                pass_on(held_);
                held_.clear();
            }
            return;
        }
        dialogue_.append(bytes);
        if (looking_for_command_)
            look_for_command();
        keep_tail();
    }

    // At the end: what is held back behind the command's line is striper's
    // report when it is a whole one, else the command's output.
    const std::string& finish()
    {
        if (!held_.empty()) {
            if (is_whole_report(held_))
                dialogue_.append(held_);
            else
                pass_on(held_);
            held_.clear();
        }
        return dialogue_;
    }

private:
    // Of a long dialogue (a drawing of many objects) only its end is kept,
    // where the report stands, and the line still to be looked at.
    void keep_tail()
    {
        constexpr std::size_t kept = 4096;
        if (dialogue_.size() < 16 * kept)
            return;
        std::size_t cut = dialogue_.size() - kept;
        if (looking_for_command_)
            cut = std::min(cut, line_start_);
        dialogue_.erase(0, cut);
        line_start_ -= std::min(line_start_, cut);
    }

    // The command's line is a whole line of the dialogue behind the banner,
    // the name and the two header records.
    void look_for_command()
    {
        for (;;) {
            std::size_t end = dialogue_.find(line_end, line_start_);
            if (end == std::string::npos)
                return;
            std::string_view line(dialogue_.data() + line_start_, end - line_start_);
            std::size_t next = end + 2;
            if (lines_seen_ >= 4 && is_command_line(line)) {
                std::string after = dialogue_.substr(next);
                dialogue_.erase(next);
                behind_command_ = true;
                looking_for_command_ = false;
                if (!after.empty())
                    take(after);
                return;
            }
            line_start_ = next;
            ++lines_seen_;
        }
    }

    bool is_command_line(std::string_view line) const
    {
        if (line.size() < command_begins_.size() + command_ends_.size() ||
            line.substr(0, command_begins_.size()) != command_begins_ ||
            line.substr(line.size() - command_ends_.size()) != command_ends_)
            return false;
        std::string_view name = line.substr(command_begins_.size(),
                                            line.size() - command_begins_.size() - command_ends_.size());
        return without_quoting(name).find(entry_) != std::string::npos;
    }

    std::string entry_;
    std::string command_begins_, command_ends_;
    bool looking_for_command_ = false;
    bool behind_command_ = false;
    bool passing_ = false;
    std::string dialogue_;
    std::string held_;
    std::size_t line_start_ = 0;
    int lines_seen_ = 0;
};

// --- The outcome -----------------------------------------------------------

// The name as given, its control characters in a visible form, as `cat -v`
// shows them (a UTF-8 C1 control too), so that no name can move the cursor
// or end the line.
std::string visible_name(std::string_view name)
{
    std::string shown;
    auto visible = [&shown](unsigned char b) {
        if (b >= 0x80) {
            shown += "M-";
            b = static_cast<unsigned char>(b - 0x80);
        }
        if (b < 0x20) {
            shown += '^';
            shown += static_cast<char>(b + 0x40);
        } else if (b == 0x7F) {
            shown += "^?";
        } else {
            shown += static_cast<char>(b);
        }
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto b = static_cast<unsigned char>(name[i]);
        unsigned char next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (b < 0x20 || b == 0x7F) {
            visible(b);
        } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
            visible(next);
            ++i;
        } else {
            shown += static_cast<char>(b);
        }
    }
    return shown;
}

Piece plain(std::string text)
{
    return Piece{std::move(text), false, ""};
}

Piece of_striper(const Report& report)
{
    if (report.interrupted)
        return plain(std::string(break_text));
    std::string gloss = "an internal failure of striper";
    for (const Gloss& entry : glosses)
        if (entry.code == report.code)
            gloss = std::string(entry.text) + " (ERR=" + std::to_string(entry.code) + ")";
    if (report.code >= 0 && gloss.rfind("an internal", 0) == 0)
        gloss = "undefined error (ERR=" + std::to_string(report.code) + ")";
    return Piece{report.text, true, gloss};
}

[[noreturn]] void finish(int status, bool to_error, std::vector<Piece> line, int caught)
{
    write_line(to_error, line);
    if (caught != 0)
        end_by_signal(caught);
    std::exit(status);
}

int fail_usage(const std::string& what)
{
    std::cerr << "striper-one: " << what << '\n' << usage_text;
    return usage;
}

// striper's program: the one named, else beside this program, else on PATH.
std::optional<std::string> find_striper(const std::optional<std::string>& named,
                                        const char* argv0)
{
    auto on_path = [](const std::string& file) -> std::optional<std::string> {
        for (const std::string& directory : path_directories()) {
            std::string candidate = in_directory(directory, file);
            if (is_program(candidate))
                return candidate;
        }
        return std::nullopt;
    };
    if (named)
        return has_directory(*named) ? std::optional<std::string>(*named) : on_path(*named);
    std::string beside = own_directory(argv0);
    if (!beside.empty() && is_program(in_directory(beside, striper_file_name)))
        return in_directory(beside, striper_file_name);
    return on_path(striper_file_name);
}

} // namespace

namespace striper_one {

std::string line_in_user_charset(const std::vector<Piece>& pieces)
{
    std::string line;
    for (const Piece& piece : pieces) {
        if (!piece.from_striper) {
            line += piece.text;
        } else if (std::optional<std::string> shown = platform::text_in_user_charset(piece.text)) {
            line += *shown;
        } else {
            line += piece.gloss;
        }
    }
    return line;
}

} // namespace striper_one

int main(int argc, char** argv)
{
    // striper-one's own options come first; every other argument, one that
    // begins with "-" too, belongs to striper's command tail.
    std::optional<std::string> named_striper;
    int first = 1;
    for (; first < argc; ++first) {
        std::string_view arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--help") {
            std::cout << usage_text << '\n' << help_text;
            return std::cout.flush() ? 0 : usage;
        }
        if (arg == "--version") {
            std::cout << "striper-one (striper) " STRIPER_ONE_VERSION "\n";
            return std::cout.flush() ? 0 : usage;
        }
        if (arg == "--striper") {
            if (++first == argc)
                return fail_usage("--striper needs the program");
            named_striper = argv[first];
        } else if (arg.rfind("--striper=", 0) == 0) {
            named_striper = std::string(arg.substr(10));
        } else {
            break;
        }
    }
    if (named_striper && named_striper->empty())
        return fail_usage("--striper needs the program");

    // The name is read in the user's character set, as striper reads it.
    platform::init_console_charset(false);
    std::optional<DrawingName> name = drawing_name(argc, argv, first);
    if (!name)
        return fail_usage("needs the drawing's name (striper would ask for it)");
    std::optional<std::string> program = find_striper(named_striper, argv[0]);
    if (!program) {
        std::cerr << "striper-one: "
                  << (named_striper ? *named_striper + " is not on PATH"
                                    : std::string("striper is neither beside striper-one nor on PATH"))
                  << '\n';
        return striper_missing;
    }

    const std::optional<std::string> follow_up = follow_up_template();
    const Files before = look_at_files(*name);
    Output output(follow_up, before.entry);
    RunEnd end = run_striper(*program, argc, argv, first,
                             [&output](std::string_view bytes) { output.take(bytes); });
    const std::string& dialogue = output.finish();
    const Files after = look_at_files(*name);
    const Report report = report_of(dialogue);
    Piece shown = plain(visible_name(name->shown));

    if (end.way == RunEnd::Way::not_started) {
        std::cerr << "striper-one: cannot start " << *program << ": " << error_text(end.number)
                  << '\n';
        if (end.caught != 0)
            end_by_signal(end.caught);
        return end.number == ENOENT ? striper_missing : cannot_start;
    }

    const bool is_converted =
        !after.work_file && after.drawing && (!before.drawing || *after.drawing != *before.drawing);
    if (is_converted) {
        if (!report.any)
            finish(converted, false, {shown, plain(": converted")}, end.caught);
        std::string what = follow_up ? ": converted; the follow-up command did not run: "
                                     : ": converted; the run then ended with ";
        finish(converted, true, {shown, plain(what), of_striper(report)}, end.caught);
    }

    std::vector<Piece> line{shown, plain(": not converted: ")};
    // Where the input is now.
    std::vector<Piece> kept;
    if (after.work_file)
        kept = {plain("; the input is in "), plain(visible_name(after.work_path))};
    auto with_kept = [&](std::vector<Piece> pieces) {
        pieces.insert(pieces.end(), kept.begin(), kept.end());
        return pieces;
    };
    if (report.interrupted) {
        line.push_back(of_striper(report));
        finish(interrupted, true, with_kept(line), end.caught);
    }
    if (report.any) {
        if (report.code == 53 && !after.work_file) {
            finish(no_such_drawing, true, {shown, plain(": no such drawing: "), of_striper(report)},
                   end.caught);
        }
        if (report.code == 58 && before.work_file) {
            finish(work_file_in_way, true,
                   {shown, plain(": not converted: a work file is already there, "),
                    plain(visible_name(before.work_path)), plain(": "), of_striper(report)},
                   end.caught);
        }
        line.push_back(of_striper(report));
        finish(reported_error, true, with_kept(line), end.caught);
    }
    if (end.way == RunEnd::Way::killed) {
        line.push_back(plain("striper ended by signal " + std::to_string(end.number) + " (" +
                             signal_text(end.number) + ")"));
    } else if (end.way == RunEnd::Way::lost) {
        line.push_back(plain("its output was lost: " + error_text(end.number)));
    } else if (end.number != 0) {
        line.push_back(plain("striper ended with status " + std::to_string(end.number)));
    } else {
        line.push_back(plain("striper ended without converting it and without a report"));
    }
    finish(run_lost, true, with_kept(line), end.caught);
}
