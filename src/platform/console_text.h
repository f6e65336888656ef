// What both systems' consoles share, inside the platform layer: bytes
// shown as `cat -v` shows them.
#pragma once

#include <string>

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

} // namespace platform
