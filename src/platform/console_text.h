// What both systems' consoles share, inside the platform layer: bytes
// shown as `cat -v` shows them, and the characters of the name prompt's
// line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A byte as `cat -v` shows it: "M-" for the high bit, "^" and a letter for a
// control byte, "^?" for DEL.
inline void append_visible(std::string& out, unsigned char b)
{
    if (b >= 0x80) {
        out += "M-";
        b = static_cast<unsigned char>(b - 0x80);
    }
    if (b < 0x20) {
        out += '^';
        out += static_cast<char>(b + 0x40);
    } else if (b == 0x7F) {
        out += "^?";
    } else {
        out += static_cast<char>(b);
    }
}

// One character of the line being edited: its bytes and the columns it
// takes on the screen.
struct EditedChar {
    std::uint16_t bytes;
    std::uint8_t columns;
    bool non_ascii = false; // a character from 0x80 up
};

// The characters of the word in front of the cursor, with the blanks
// between it and the cursor.
inline std::size_t word_before_cursor(const std::string& line,
                                      const std::vector<EditedChar>& chars)
{
    std::size_t count = 0, end = line.size();
    auto next_is_blank = [&] {
        return chars[chars.size() - 1 - count].bytes == 1 && line[end - 1] == ' ';
    };
    for (bool in_word : {false, true}) {
        while (count < chars.size() && next_is_blank() != in_word) {
            end -= chars[chars.size() - 1 - count].bytes;
            ++count;
        }
    }
    return count;
}

} // namespace platform
