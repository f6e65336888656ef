// The byte classes of Shift-JIS, the character set of every text the tool
// reads and writes. A lead byte and the byte behind it form one double-byte
// character; every other byte is a character of its own.
#pragma once

constexpr bool is_lead_byte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A byte that can stand second in a double-byte character.
constexpr bool is_trail_byte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
