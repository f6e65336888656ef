// The name prompt's line and its editing rules.
#include "io/line_editor.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/console.h"
#include "platform/console_charset.h"

namespace {

using platform::LineEnd;
using platform::LineKey;

constexpr char bell = 0x07;
constexpr unsigned char interrupt_key = 0x03;  // CTRL+C
constexpr unsigned char stop_key = 0x1C;       // CTRL+\ stands for STOP
constexpr unsigned char backspace = 0x08;
constexpr unsigned char delete_key = 0x7F;     // the Backspace of many terminals
constexpr unsigned char tab = 0x09;
constexpr unsigned char erase_line_key = 0x15; // CTRL+U
constexpr unsigned char erase_word_key = 0x17; // CTRL+W
constexpr unsigned char suspend_key = 0x1A;    // CTRL+Z
constexpr std::size_t tab_stop = 8;

// One character of the line being edited: its bytes and the columns it
// takes on the screen.
struct EditedChar {
    std::uint16_t bytes;
    std::uint8_t columns;
    bool non_ascii = false; // a character from 0x80 up
};

// The line being edited, its characters, and the encoding of its
// characters from 0x80 up while it has any.
struct EditedLine {
    std::string& bytes;
    std::vector<EditedChar> chars{};
    std::optional<Encoding> encoding{};
};

void ring_bell()
{
    platform::console_write(std::string_view(&bell, 1));
}

// The characters of the word in front of the cursor, with the blanks
// between it and the cursor.
std::size_t word_before_cursor(const EditedLine& line)
{
    const std::vector<EditedChar>& chars = line.chars;
    std::size_t count = 0, end = line.bytes.size();
    auto next_is_blank = [&] {
        return chars[chars.size() - 1 - count].bytes == 1 && line.bytes[end - 1] == ' ';
    };
    for (bool in_word : {false, true}) {
        while (count < chars.size() && next_is_blank() != in_word) {
            end -= chars[chars.size() - 1 - count].bytes;
            ++count;
        }
    }
    return count;
}

// Takes the last count characters off the line and off the screen.
void erase_chars(EditedLine& line, std::size_t count)
{
    std::string back;
    for (; count > 0 && !line.chars.empty(); --count) {
        line.bytes.resize(line.bytes.size() - line.chars.back().bytes);
        back.append(line.chars.back().columns, '\b');
        line.chars.pop_back();
    }
    platform::console_write(back + std::string(back.size(), ' ') + back);
    if (std::none_of(line.chars.begin(), line.chars.end(),
                     [](const EditedChar& c) { return c.non_ascii; }))
        line.encoding.reset();
}

// Adds the bytes a key typed, count characters alike, and shows them; the
// bell instead when the line has no room for them. False then.
bool append(EditedLine& line, std::size_t max_bytes, std::string_view bytes, std::size_t count,
            EditedChar each)
{
    if (line.bytes.size() + bytes.size() > max_bytes) {
        ring_bell();
        return false;
    }
    line.bytes += bytes;
    line.chars.insert(line.chars.end(), count, each);
    platform::console_write_as_given(bytes);
    return true;
}

LineEnd edit_line(std::string& bytes, std::size_t max_bytes, std::string_view prompt,
                  Encoding& encoding)
{
    EditedLine line{bytes};
    platform::LineKeys keys;
    LineEnd end = LineEnd::entered;
    for (;;) {
        LineKey key;
        if (!keys.next(key, line.encoding)) {
            end = LineEnd::interrupted;
            break;
        }
        if (key.kind == LineKey::Kind::refused) {
            ring_bell();
            continue;
        }
        if (key.kind == LineKey::Kind::character) {
            const EditedChar typed{static_cast<std::uint16_t>(key.bytes.size()),
                                   static_cast<std::uint8_t>(key.columns),
                                   key.encoding.has_value()};
            if (append(line, max_bytes, key.bytes, 1, typed) && typed.non_ascii &&
                !line.encoding)
                line.encoding = key.encoding;
            continue;
        }
        if (key.kind != LineKey::Kind::control)
            continue;
        const unsigned char code = key.code;
        if (code == interrupt_key || code == stop_key) {
            end = LineEnd::interrupted;
            break;
        }
        if (code == '\r' || code == '\n')
            break;
        if (code == backspace || code == delete_key) {
            erase_chars(line, 1);
        } else if (code == erase_line_key) {
            erase_chars(line, line.chars.size());
        } else if (code == erase_word_key) {
            erase_chars(line, word_before_cursor(line));
        } else if (code == suspend_key) {
            platform::suspend_at_prompt();
            platform::console_write(prompt);
            platform::console_write_as_given(line.bytes);
        } else if (code == tab) {
            const std::string blanks(tab_stop - line.bytes.size() % tab_stop, ' ');
            append(line, max_bytes, blanks, blanks.size(), EditedChar{1, 1});
        }
        // Other control keys do nothing here.
    }
    encoding = line.encoding ? *line.encoding : platform::user_text_encoding(line.bytes);
    return end;
}

} // namespace

LineEnd read_name_line(std::string& line, std::size_t max_bytes, std::string_view prompt,
                       Encoding& encoding)
{
    line.clear();
    // The prompt is out before the wait for the line.
    platform::flush_console();
    const LineEnd end = platform::line_typed_key_by_key()
                            ? edit_line(line, max_bytes, prompt, encoding)
                            : platform::read_piped_line(line, max_bytes, encoding);
    if (end == LineEnd::entered)
        platform::console_write(platform::console_line_end);
    return end;
}
