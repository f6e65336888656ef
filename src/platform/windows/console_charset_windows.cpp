// The console's character set on Windows. A console is written in UTF-16
// (console_windows.cpp), so it shows every text whatever its code page;
// files and pipes get the bytes unchanged. What the user gives arrives in
// the ANSI code page.
#include "platform/console_charset.h"

#include <algorithm>
#include <string>

#include "platform/console_text.h"
#include "platform/windows/windows_support.h"
#include "sjis/sjis.h"

namespace platform {

namespace {

bool converting = false;

bool well_formed_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned n = utf8_char_bytes(bytes.data(), bytes.size(), i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// East Asian wide characters take two columns of the console.
bool is_wide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

void init_console_charset(bool stdout_is_terminal)
{
    converting = stdout_is_terminal;
}

bool console_charset_active()
{
    return converting;
}

std::optional<std::string> text_in_user_charset(std::string_view sjis)
{
    const UINT code_page = windows::user_code_page();
    if (code_page == windows::tool_code_page)
        return std::string(sjis);
    std::string bytes;
    if (!windows::narrow_exactly(windows::widen(sjis, windows::tool_code_page), code_page, bytes))
        return std::nullopt;
    return bytes;
}

std::string_view console_bytes(std::string_view sjis, std::string&)
{
    // The console gets UTF-16 at the write itself; the bytes stay as they are.
    return sjis;
}

namespace {

// The bytes of code page 932 that become control characters in UTF-16: C0,
// DEL, and 0x80 alone (U+0080). The bytes from 0x81 to 0x9F are lead bytes.
constexpr bool becomes_control(unsigned char b)
{
    return b < 0x20 || b == 0x7F || b == 0x80;
}

} // namespace

std::string_view shown_console_bytes(std::string_view sjis, std::string& scratch)
{
    // A console shows the text in UTF-16: what the Shift-JIS bytes become
    // there decides what is a control character. A console that reads
    // escape sequences (Windows Terminal, and conhost when asked to) would
    // act on them.
    if (std::none_of(sjis.begin(), sjis.end(),
                     [](char c) { return becomes_control(static_cast<unsigned char>(c)); }))
        return sjis;
    scratch.clear();
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        if (is_lead_byte(b) && i + 1 < sjis.size() &&
            is_trail_byte(static_cast<unsigned char>(sjis[i + 1]))) {
            scratch.append(sjis.substr(i, 2));
            ++i;
        } else if (becomes_control(b)) {
            append_visible(scratch, b);
        } else {
            scratch += static_cast<char>(b);
        }
    }
    return scratch;
}

Encoding user_text_encoding(std::string_view bytes)
{
    switch (windows::user_code_page()) {
    case windows::tool_code_page:
        return Encoding::shift_jis;
    case CP_UTF8:
        return well_formed_utf8(bytes) ? Encoding::utf8 : Encoding::shift_jis;
    default:
        return Encoding::single_byte;
    }
}

TypedChar read_typed_char(std::string_view bytes, std::optional<Encoding> line,
                          TypedReading& reading)
{
    Encoding encoding = line ? *line : user_text_encoding({});
    if (bytes.empty())
        return TypedChar::incomplete;
    const unsigned char first = static_cast<unsigned char>(bytes[0]);
    reading.encoding = encoding;
    reading.bytes = 1;
    reading.columns = 1;
    if (first < 0x80)
        return TypedChar::complete;
    const UINT code_page = windows::code_page_of(encoding);
    if (encoding == Encoding::utf8) {
        unsigned length = utf8_length(first);
        if (length == 0 || utf8_valid_prefix(bytes.data(), bytes.size()) < std::min<std::size_t>(length, bytes.size()))
            return TypedChar::invalid;
        if (bytes.size() < length)
            return TypedChar::incomplete;
        reading.bytes = length;
    } else if (IsDBCSLeadByteEx(code_page, first)) {
        if (bytes.size() < 2)
            return TypedChar::incomplete;
        reading.bytes = 2;
    }
    std::wstring text = windows::widen(bytes.substr(0, reading.bytes), code_page);
    char32_t c = text.empty() ? 0 : static_cast<char32_t>(text[0]);
    if (text.size() == 2 && c >= 0xD800 && c <= 0xDBFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
    reading.columns = is_wide(c) ? 2 : 1;
    return TypedChar::complete;
}

} // namespace platform
