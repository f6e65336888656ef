// Shift-JIS console text converted for a terminal of another character set.
#include "platform/console_charset.h"

#include <clocale>
#include <iconv.h>
#include <initializer_list>
#include <langinfo.h>
#include <cwchar>
#include <locale.h>
#include <string>
#include <wchar.h>

#include "sjis/sjis.h"

namespace platform {

namespace {

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);
iconv_t converter = no_converter;
bool initialised = false;
// The terminal's locale, for reading typed characters; the process itself
// keeps the C locale.
locale_t terminal_locale = locale_t(0);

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

// Converting to its own character set would change nothing but the names
// of a few characters; converting to ASCII would turn every Japanese text
// into "?", and a terminal without any locale has long shown these bytes
// as they are.
bool leave_unchanged(const std::string& codeset)
{
    return is_one_of(codeset, {"SHIFTJIS", "SJIS", "CP932", "MS932", "WINDOWS31J", "MSKANJI",
                               "CSSHIFTJIS", "IBM943", "IBM932"}) ||
           is_one_of(codeset, {"ANSIX3.41968", "ASCII", "USASCII", "646", "ISO646US", ""});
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

void init_console_charset(bool stdout_is_terminal)
{
    if (initialised)
        return;
    initialised = true;
    if (!stdout_is_terminal || !std::setlocale(LC_CTYPE, ""))
        return;
    const char* name = nl_langinfo(CODESET);
    std::string codeset = name ? name : "";
    // Everything else in the tool works on bytes; it keeps the C locale.
    std::setlocale(LC_CTYPE, "C");
    if (leave_unchanged(normalised(codeset.c_str())))
        return;
    // CP932 first: it also knows the vendor characters (circled numbers and
    // the like) of the Japanese systems that wrote these texts.
    for (const char* from : {"CP932", "SHIFT_JIS", "SJIS"}) {
        converter = iconv_open(codeset.c_str(), from);
        if (converter != no_converter) {
            terminal_locale = newlocale(LC_CTYPE_MASK, "", locale_t(0));
            return;
        }
    }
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

TypedChar read_typed_char(std::string_view bytes, int& columns)
{
    columns = 1;
    if (bytes.empty())
        return TypedChar::incomplete;
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (converter == no_converter || terminal_locale == locale_t(0)) {
        if (!is_lead_byte(first))
            return TypedChar::complete;
        if (bytes.size() < 2)
            return TypedChar::incomplete;
        columns = 2;
        return is_trail_byte(static_cast<unsigned char>(bytes[1])) ? TypedChar::complete
                                                                : TypedChar::invalid;
    }
    if (first < 0x80)
        return TypedChar::complete;
    locale_t previous = uselocale(terminal_locale);
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::size_t used = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    TypedChar result = TypedChar::complete;
    if (used == static_cast<std::size_t>(-2))
        result = TypedChar::incomplete;
    else if (used == static_cast<std::size_t>(-1) || used != bytes.size())
        result = TypedChar::invalid;
    else
        columns = wcwidth(wide) < 0 ? 1 : wcwidth(wide);
    uselocale(previous);
    return result;
}

} // namespace platform
