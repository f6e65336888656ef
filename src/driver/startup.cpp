// Start-up: the file name and the switch from the command tail or the
// prompt, and the banner.
#include "driver/startup.h"

#include "failure/failure.h"
#include "failure/interrupt.h"
#include "io/console_lines.h"
#include "platform/console.h"
#include "state/run.h"

namespace {

constexpr std::string_view switch_text = "/C";
constexpr std::string_view two_blanks = "  ";
constexpr std::string_view name_prompt = "Ngraph GRA File name Key in :";
constexpr std::string_view gra_ending = ".GRA";
constexpr std::string_view banner = "<<<< STRIPER.EXE  Ver2.00  1995.10.19 >>>";
constexpr std::size_t max_line_bytes = 255;

bool is_item_blank(std::string_view s, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    return c == ' ' || c == '\t' || c == '\n' ||
           (c == 0x81 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x40);
}

std::size_t skip_item_blanks(std::string_view s, std::size_t i)
{
    while (i < s.size() && is_item_blank(s, i))
        i += static_cast<unsigned char>(s[i]) == 0x81 ? 2 : 1;
    return i;
}

} // namespace

Text read_command_tail()
{
    std::string_view tail = run.raw_command_tail;
    std::size_t start = tail.find_first_not_of(' ');
    tail = start == std::string_view::npos ? std::string_view() : tail.substr(start);
    std::size_t cut = tail.find_first_of(std::string_view("\r\0", 2));
    tail = tail.substr(0, cut);
    Text result(tail);
    for (std::size_t i = 0; i < result.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(result[i]);
        if (is_lead_byte(c))
            ++i; // the second byte of a double-byte character stays as it is
        else if (c >= 'a' && c <= 'z')
            result[i] = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

namespace {

// The byte offset of the first character c at or after i, or npos: the
// second byte of a double-byte character is never a delimiter.
std::size_t find_single(std::string_view line, std::size_t i, char c)
{
    for (; i < line.size(); i += char_bytes(line, i))
        if (line[i] == c)
            return i;
    return std::string_view::npos;
}

} // namespace

bool read_line_item(std::string_view line, Text& item)
{
    std::size_t i = skip_item_blanks(line, 0);
    if (i < line.size() && line[i] == '"') {
        std::size_t close = find_single(line, i + 1, '"');
        if (close == std::string_view::npos) {
            item = line.substr(i + 1);
            return true;
        }
        item = line.substr(i + 1, close - i - 1);
        return skip_item_blanks(line, close + 1) == line.size();
    }
    std::size_t comma = find_single(line, i, ',');
    item = trim_right_view(line.substr(i, comma == std::string_view::npos ? comma : comma - i));
    return comma == std::string_view::npos;
}

Text ask_for_name(std::string_view prompt)
{
    Text line;
    Text item;
    for (;;) {
        check_interrupt();
        platform::console_write(prompt);
        if (platform::read_console_line(line, max_line_bytes, prompt) ==
            platform::LineEnd::interrupted)
            end_run_by_interrupt();
        if (read_line_item(line, item))
            return item;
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
    Text name = trim_right(trim_left(read_command_tail()));
    Int16 switch_position = find(1, name, switch_text);
    if (switch_position != 0) {
        run.zeroing_switch_flag = 1;
        overwrite(name, switch_position, 2, two_blanks);
    }
    name = trim_left(trim_right(name));
    if (equals(name, "")) {
        check_interrupt();
        name = ask_for_name(name_prompt);
    }
    Int16 extension_position = find(1, name, gra_ending);
    if (extension_position != 0)
        name = substr(name, 1, sub16(extension_position, 1));
    run.base_name = name;
    check_interrupt();
    show_line(banner);
    check_interrupt();
    // The name is shown as the user gave it: it came from the user's own
    // terminal, in its character set, and is not one of the tool's texts.
    show_as_given(run.base_name);
    show_line(gra_ending);
}
