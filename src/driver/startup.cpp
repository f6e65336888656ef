// Start-up: the file name and the switch from the command tail or the
// prompt, and the banner.
#include "driver/startup.h"

#include "failure/failure.h"
#include "failure/interrupt.h"
#include "io/console_lines.h"
#include "io/line_editor.h"
#include "platform/console.h"
#include "platform/console_charset.h"
#include "state/run.h"

namespace {

constexpr std::string_view switch_text = "/C";
constexpr std::string_view two_blanks = "  ";
constexpr std::string_view name_prompt = "Ngraph GRA File name Key in :";
constexpr std::string_view gra_ending = ".GRA";
constexpr std::string_view banner = "<<<< STRIPER.EXE  Ver2.00  1995.10.19 >>>";
constexpr std::size_t max_line_bytes = 255;

// Skips blanks, tabs, line feeds and full-width spaces.
std::size_t skip_item_blanks(std::string_view s, std::size_t i, Encoding encoding)
{
    while (i < s.size()) {
        if (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')
            ++i;
        else if (std::size_t n = full_width_space_bytes(s, i, encoding))
            i += n;
        else
            break;
    }
    return i;
}

} // namespace

namespace {

// The command tail with leading blanks skipped and cut at CR or NUL, its
// letters as the user typed them.
std::string_view command_tail_as_given()
{
    std::string_view tail = run.raw_command_tail;
    std::size_t start = tail.find_first_not_of(' ');
    tail = start == std::string_view::npos ? std::string_view() : tail.substr(start);
    std::size_t cut = tail.find_first_of(std::string_view("\r\0", 2));
    return tail.substr(0, cut);
}

} // namespace

Text read_command_tail()
{
    std::string_view tail = command_tail_as_given();
    // The tail is the user's text, in the encoding of the user's system.
    run.name_encoding = platform::user_text_encoding(tail);
    Text result(tail);
    for (std::size_t i = 0; i < result.size(); i += char_bytes(result, i, run.name_encoding)) {
        // Only a character of one byte can be a letter: the other bytes of a
        // character of several stay as they are.
        unsigned char c = static_cast<unsigned char>(result[i]);
        if (c >= 'a' && c <= 'z')
            result[i] = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

namespace {

// The byte offset of the first character c at or after i, or npos: a byte
// inside a character of several bytes is never a delimiter.
std::size_t find_single(std::string_view line, std::size_t i, char c, Encoding encoding)
{
    for (; i < line.size(); i += char_bytes(line, i, encoding))
        if (line[i] == c)
            return i;
    return std::string_view::npos;
}

} // namespace

bool read_line_item(std::string_view line, Text& item, Encoding encoding)
{
    std::size_t i = skip_item_blanks(line, 0, encoding);
    if (i < line.size() && line[i] == '"') {
        std::size_t close = find_single(line, i + 1, '"', encoding);
        if (close == std::string_view::npos) {
            item = line.substr(i + 1);
            return true;
        }
        item = line.substr(i + 1, close - i - 1);
        return skip_item_blanks(line, close + 1, encoding) == line.size();
    }
    std::size_t comma = find_single(line, i, ',', encoding);
    item = trim_right_view(line.substr(i, comma == std::string_view::npos ? comma : comma - i),
                           encoding);
    return comma == std::string_view::npos;
}

Text ask_for_name(std::string_view prompt)
{
    Text line;
    Text item;
    for (;;) {
        check_interrupt();
        platform::console_write(prompt);
        Encoding encoding;
        if (read_name_line(line, max_line_bytes, prompt, encoding) ==
            platform::LineEnd::interrupted)
            end_run_by_interrupt();
        if (read_line_item(line, item, encoding)) {
            run.name_encoding = encoding;
            return item;
        }
        check_interrupt();
        show_line(console_text(ConsoleText::redo_request));
    }
}

void start_up()
{
    enter_memory_stretch();
    check_interrupt();
    clear_text_window();
    check_interrupt();
    // The name is the user's text: its operations go by the characters of
    // the encoding it came in (run.name_encoding), not by Shift-JIS.
    Text name = read_command_tail();
    const Encoding& encoding = run.name_encoding; // the prompt may change it
    // The same steps go on the name as the user typed it, which differs
    // from the upper-cased tail in the case of its letters only: the
    // positions found in the one are those of the other.
    Text given(command_tail_as_given());
    name = trim_right(trim_left(name, encoding), encoding);
    given = trim_right(trim_left(given, encoding), encoding);
    Int16 switch_position = find(1, name, switch_text, encoding);
    if (switch_position != 0) {
        run.zeroing_switch_flag = 1;
        overwrite(name, switch_position, 2, two_blanks, encoding);
        overwrite(given, switch_position, 2, two_blanks, encoding);
    }
    name = trim_left(trim_right(name, encoding), encoding);
    given = trim_left(trim_right(given, encoding), encoding);
    if (equals(name, "")) {
        check_interrupt();
        name = ask_for_name(name_prompt);
        given = name;
    }
    Int16 extension_position = find(1, name, gra_ending, encoding);
    Text given_ending(gra_ending);
    if (extension_position != 0) {
        name = substr(name, 1, sub16(extension_position, 1), encoding);
        given_ending = substr(given, extension_position, 4, encoding);
        given = substr(given, 1, sub16(extension_position, 1), encoding);
    }
    run.base_name = name;
    // Only the file layer reads it, so it is no text of the tool's: it may
    // be longer than the longest text, as the name line that fails below.
    run.given_input_name = given + given_ending;
    check_interrupt();
    show_line(banner);
    check_interrupt();
    Text name_line = concat(run.base_name, gra_ending);
    // The name is shown as the user gave it: it came from the user's own
    // terminal, in its character set, and is not one of the tool's texts.
    show_as_given(name_line);
    show_line("");
}
