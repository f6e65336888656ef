// Shift-JIS console text converted for a terminal of another character set.
#include "platform/console_charset.h"

#include <clocale>
#include <iconv.h>
#include <algorithm>
#include <initializer_list>
#include <langinfo.h>
#include <cwchar>
#include <locale.h>
#include <string>
#include <wchar.h>
#include <wctype.h>

#include "platform/console_text.h"
#include "sjis/sjis.h"

namespace platform {

namespace {

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);
iconv_t converter = no_converter;
bool initialised = false;
// The character set of the user's locale. Until the locale is read, and
// before init_console_charset, every text is taken for Shift-JIS.
enum class UserCharset { shift_jis, utf8, other, none };
UserCharset user_charset = UserCharset::shift_jis;
// The user's locale, for reading typed characters; the process itself
// keeps the C locale. Without a locale: a UTF-8 one, for the width of UTF-8
// characters typed. Both are loaded when the first such character comes:
// most runs type none.
locale_t terminal_locale = locale_t(0);
locale_t utf8_locale = locale_t(0);
bool locales_loaded = false;

std::string read_user_locale();

void load_locales()
{
    if (locales_loaded)
        return;
    locales_loaded = true;
    read_user_locale();
    if (user_charset == UserCharset::utf8 || user_charset == UserCharset::other)
        terminal_locale = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    else if (user_charset == UserCharset::none)
        utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
}

// "Shift_JIS", "shift-jis" and "SHIFTJIS" are one name.
std::string normalised(const char* name)
{
    std::string result;
    for (; *name; ++name) {
        char c = *name;
        if (c == '-' || c == '_')
            continue;
        result += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return result;
}

bool is_one_of(const std::string& codeset, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (codeset == name)
            return true;
    return false;
}

// The tool's texts need no conversion for a Shift-JIS terminal. Converting
// to ASCII would turn every Japanese text into "?", and a terminal without
// any locale has long shown these bytes as they are.
bool is_shift_jis(const std::string& codeset)
{
    return is_one_of(codeset, {"SHIFTJIS", "SJIS", "CP932", "MS932", "WINDOWS31J", "MSKANJI",
                               "CSSHIFTJIS", "IBM943", "IBM932"});
}

bool is_ascii(const std::string& codeset)
{
    return is_one_of(codeset, {"ANSIX3.41968", "ASCII", "USASCII", "646", "ISO646US", ""});
}

// Brings a character set with shift states back to its initial one, so
// that ASCII bytes can follow.
void end_shift_state(std::string& out)
{
    char buffer[16];
    char* next = buffer;
    std::size_t out_left = sizeof buffer;
    iconv(converter, nullptr, nullptr, &next, &out_left);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
}

void append_unknown(std::string& out)
{
    end_shift_state(out);
    out += '?';
}

// Appends the conversion of one character, or "?" when there is none.
void convert_char(std::string_view sjis_char, std::string& out)
{
    char buffer[16];
    char* in = const_cast<char*>(sjis_char.data());
    std::size_t in_left = sjis_char.size();
    char* next = buffer;
    std::size_t out_left = sizeof buffer;
    bool done = iconv(converter, &in, &in_left, &next, &out_left) != static_cast<std::size_t>(-1);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    if (!done || in_left != 0)
        append_unknown(out);
}

} // namespace

namespace {

// The locale's character set, looked up once. Loading a locale costs memory
// (a few hundred KiB for a UTF-8 one), so a run that shows nothing on a
// terminal looks it up only when the user gives a byte from 0x80 up.
std::string read_user_locale()
{
    static bool read = false;
    static std::string codeset;
    if (read)
        return codeset;
    read = true;
    user_charset = UserCharset::none;
    // A locale that the system does not have is none.
    if (std::setlocale(LC_CTYPE, "")) {
        const char* name = nl_langinfo(CODESET);
        codeset = name ? name : "";
        // Everything else in the tool works on bytes; it keeps the C locale.
        std::setlocale(LC_CTYPE, "C");
    }
    std::string normal = normalised(codeset.c_str());
    if (is_shift_jis(normal))
        user_charset = UserCharset::shift_jis;
    else if (normal == "UTF8")
        user_charset = UserCharset::utf8;
    else if (!is_ascii(normal))
        user_charset = UserCharset::other;
    return codeset;
}

// A converter from the tool's Shift-JIS to codeset. CP932 first: it also
// knows the vendor characters (circled numbers and the like) of the
// Japanese systems that wrote these texts.
iconv_t converter_to(const std::string& codeset)
{
    for (const char* from : {"CP932", "SHIFT_JIS", "SJIS"}) {
        iconv_t opened = iconv_open(codeset.c_str(), from);
        if (opened != no_converter)
            return opened;
    }
    return no_converter;
}

bool is_ascii_text(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

void init_console_charset(bool stdout_is_terminal)
{
    if (initialised)
        return;
    initialised = true;
    if (!stdout_is_terminal)
        return;
    std::string codeset = read_user_locale();
    if (user_charset == UserCharset::shift_jis || user_charset == UserCharset::none)
        return;
    converter = converter_to(codeset);
}

std::optional<std::string> text_in_user_charset(std::string_view sjis)
{
    if (is_ascii_text(sjis))
        return std::string(sjis);
    std::string codeset = read_user_locale();
    if (user_charset == UserCharset::shift_jis)
        return std::string(sjis);
    if (user_charset == UserCharset::none)
        return std::nullopt;
    iconv_t whole = converter_to(codeset);
    if (whole == no_converter)
        return std::nullopt;
    // A character takes at most four bytes in any character set the C
    // library converts Shift-JIS to, and a shift state a few more.
    std::string out(sjis.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(sjis.data());
    std::size_t in_left = sjis.size();
    char* next = out.data();
    std::size_t out_left = out.size();
    const bool converted =
        iconv(whole, &in, &in_left, &next, &out_left) != static_cast<std::size_t>(-1) &&
        in_left == 0 && iconv(whole, nullptr, nullptr, &next, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(whole);
    if (!converted)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

Encoding user_text_encoding(std::string_view bytes)
{
    // ASCII reads alike in every encoding.
    if (!initialised || is_ascii_text(bytes))
        return Encoding::shift_jis;
    read_user_locale();
    switch (user_charset) {
    case UserCharset::shift_jis:
        return Encoding::shift_jis;
    case UserCharset::utf8:
    case UserCharset::none:
        return is_utf8(bytes.data(), bytes.size()) ? Encoding::utf8 : Encoding::shift_jis;
    case UserCharset::other:
        return Encoding::single_byte;
    }
    return Encoding::shift_jis;
}

bool console_charset_active()
{
    return converter != no_converter;
}

std::string_view console_bytes(std::string_view sjis, std::string& scratch)
{
    if (converter == no_converter)
        return sjis;
    std::size_t first = 0;
    while (first < sjis.size() && static_cast<unsigned char>(sjis[first]) < 0x80)
        ++first;
    if (first == sjis.size())
        return sjis;

    scratch.assign(sjis.substr(0, first));
    bool in_run = false; // inside a run of converted characters
    for (std::size_t i = first; i < sjis.size();) {
        unsigned char b = static_cast<unsigned char>(sjis[i]);
        if (b < 0x80) {
            if (in_run)
                end_shift_state(scratch);
            in_run = false;
            scratch += static_cast<char>(b);
            ++i;
            continue;
        }
        in_run = true;
        std::size_t length = 1;
        if (is_lead_byte(b)) {
            if (i + 1 < sjis.size() && is_trail_byte(static_cast<unsigned char>(sjis[i + 1]))) {
                length = 2;
            } else {
                // A lead byte without its second byte: the byte after it,
                // a line end as a rule, still shows as itself.
                append_unknown(scratch);
                ++i;
                continue;
            }
        }
        convert_char(sjis.substr(i, length), scratch);
        i += length;
    }
    if (in_run)
        end_shift_state(scratch);
    return scratch;
}

namespace {

constexpr bool is_c0_or_delete(unsigned char b)
{
    return b < 0x20 || b == 0x7F;
}

constexpr bool is_c1_byte(unsigned char b)
{
    return b >= 0x80 && b <= 0x9F;
}

// The character at a byte of a text bound for the terminal, as the
// terminal reads it: its bytes, and whether it is a control character.
struct ScreenChar {
    std::size_t bytes = 1;
    bool control = false;
};

// A terminal that reads Shift-JIS: C0 and DEL are its controls, and the
// bytes from 0x81 to 0x9F are lead bytes. A double-byte character passes
// whole (its second byte is never a control byte, so it never hides one);
// any other byte from 0x80 to 0x9F is shown as a C1 control, since a
// terminal that takes 8-bit controls would act on it (0x9B is CSI, 0x9D
// OSC), and none stands for a character of its own.
ScreenChar shift_jis_char_at(std::string_view bytes, std::size_t i)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (is_lead_byte(b) && i + 1 < bytes.size() &&
        is_trail_byte(static_cast<unsigned char>(bytes[i + 1])))
        return {2, false};
    return {1, is_c0_or_delete(b) || is_c1_byte(b)};
}

// A UTF-8 terminal: U+0080 to U+009F are C2 80 to C2 9F. The bytes of other
// characters pass one by one; none of them is C2 or below 0x80.
ScreenChar utf8_char_at(std::string_view bytes, std::size_t i)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0xC2 && i + 1 < bytes.size() &&
        is_c1_byte(static_cast<unsigned char>(bytes[i + 1])))
        return {2, true};
    return {1, is_c0_or_delete(b)};
}

// A terminal of another character set: its locale says which characters
// are controls. A C1 byte there may as well be part of a character (the
// kana of EUC-JP) or a letter of its own (KOI8-R).
ScreenChar locale_char_at(std::string_view bytes, std::size_t i)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80)
        return {1, is_c0_or_delete(b)};
    load_locales();
    if (terminal_locale == locale_t(0))
        return {1, is_c1_byte(b)};
    locale_t previous = uselocale(terminal_locale);
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::size_t used = std::mbrtowc(&wide, bytes.data() + i, bytes.size() - i, &state);
    ScreenChar result{1, is_c1_byte(b)};
    if (used != static_cast<std::size_t>(-1) && used != static_cast<std::size_t>(-2) &&
        used != 0)
        result = ScreenChar{used, iswcntrl(static_cast<wint_t>(wide)) != 0};
    uselocale(previous);
    return result;
}

} // namespace

std::string_view shown_console_bytes(std::string_view sjis, std::string& scratch)
{
    static std::string converted;
    const std::string_view bytes = console_bytes(sjis, converted);
    // Every control character of these sets holds a byte below 0x20, DEL or
    // a byte from 0x80 to 0x9F; most texts hold none.
    if (std::none_of(bytes.begin(), bytes.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return is_c0_or_delete(b) || is_c1_byte(b);
        }))
        return bytes;
    ScreenChar (*char_at)(std::string_view, std::size_t) = shift_jis_char_at;
    if (converter != no_converter)
        char_at = user_charset == UserCharset::utf8 ? utf8_char_at : locale_char_at;
    scratch.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const ScreenChar c = char_at(bytes, i);
        if (!c.control)
            scratch.append(bytes.substr(i, c.bytes));
        else if (char_at == utf8_char_at && c.bytes == 2)
            append_visible(scratch, static_cast<unsigned char>(bytes[i + 1])); // the code it stands for
        else
            for (std::size_t k = 0; k < c.bytes; ++k)
                append_visible(scratch, static_cast<unsigned char>(bytes[i + k]));
        i += c.bytes;
    }
    return scratch;
}

namespace {

// A double-byte character is two columns wide.
TypedChar read_shift_jis_char(std::string_view bytes, TypedReading& reading)
{
    reading.encoding = Encoding::shift_jis;
    if (!is_lead_byte(static_cast<unsigned char>(bytes[0])))
        return TypedChar::complete;
    if (bytes.size() < 2)
        return TypedChar::incomplete;
    reading.bytes = 2;
    reading.columns = 2;
    return is_trail_byte(static_cast<unsigned char>(bytes[1])) ? TypedChar::complete
                                                               : TypedChar::invalid;
}

// The wide characters of East Asian scripts, for a system without a UTF-8
// locale to ask.
int columns_of(char32_t c)
{
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

TypedChar read_utf8_char(std::string_view bytes, TypedReading& reading)
{
    reading.encoding = Encoding::utf8;
    const unsigned length = utf8_length(static_cast<unsigned char>(bytes[0]));
    const unsigned valid = utf8_valid_prefix(bytes.data(), bytes.size());
    if (length == 0 || valid < std::min<std::size_t>(length, bytes.size()))
        return TypedChar::invalid;
    if (valid < length)
        return TypedChar::incomplete;
    char32_t c = static_cast<unsigned char>(bytes[0]) & (0x7F >> length);
    for (unsigned k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3F);
    reading.bytes = length;
    reading.columns = columns_of(c);
    if (utf8_locale != locale_t(0)) {
        locale_t previous = uselocale(utf8_locale);
        int width = wcwidth(static_cast<wchar_t>(c));
        uselocale(previous);
        reading.columns = width < 0 ? 1 : width;
    }
    return TypedChar::complete;
}

// A character of the user's locale, as the C library reads it.
TypedChar read_locale_char(std::string_view bytes, TypedReading& reading)
{
    reading.encoding =
        user_charset == UserCharset::utf8 ? Encoding::utf8 : Encoding::single_byte;
    locale_t previous = uselocale(terminal_locale);
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::size_t used = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    TypedChar result = TypedChar::complete;
    if (used == static_cast<std::size_t>(-2)) {
        result = TypedChar::incomplete;
    } else if (used == static_cast<std::size_t>(-1) || used == 0) {
        result = TypedChar::invalid;
    } else {
        reading.bytes = used;
        reading.columns = wcwidth(wide) < 0 ? 1 : wcwidth(wide);
    }
    uselocale(previous);
    return result;
}

} // namespace

TypedChar read_typed_char(std::string_view bytes, std::optional<Encoding> line,
                          TypedReading& reading)
{
    reading = TypedReading{};
    if (bytes.empty())
        return TypedChar::incomplete;
    if (static_cast<unsigned char>(bytes[0]) < 0x80)
        return TypedChar::complete;
    load_locales();
    switch (user_charset) {
    case UserCharset::shift_jis:
        return read_shift_jis_char(bytes, reading);
    case UserCharset::utf8:
    case UserCharset::other:
        if (terminal_locale != locale_t(0))
            return read_locale_char(bytes, reading);
        return read_shift_jis_char(bytes, reading);
    case UserCharset::none:
        break;
    }
    // No locale tells how the terminal writes: what can be UTF-8 is, and
    // other bytes are Shift-JIS, the character set of the tool's own texts
    // on such a terminal. One line is one or the other, as its first
    // character from 0x80 up says.
    if (line == Encoding::shift_jis)
        return read_shift_jis_char(bytes, reading);
    TypedChar as_utf8 = read_utf8_char(bytes, reading);
    if (as_utf8 != TypedChar::invalid || line == Encoding::utf8)
        return as_utf8;
    reading = TypedReading{};
    return read_shift_jis_char(bytes, reading);
}

} // namespace platform
