// A file name in a command line for cmd.exe, written for the place where it
// stands: outside or inside the double quotes of the line around it, or
// behind a caret.
#include "platform/command_quoting.h"

namespace platform {

namespace {

enum class Place { outside, outside_escaped, quoted };

std::size_t char_bytes(std::string_view text, std::size_t i, Encoding encoding)
{
    return char_bytes_in(encoding, text.data(), text.size(), i);
}

// cmd.exe reads the line as UTF-16, so it goes by characters: each '"'
// begins or ends quotes, and outside them "^" quotes the next character.
Place place_behind(std::string_view text, Encoding encoding)
{
    bool quoted = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); i += char_bytes(text, i, encoding)) {
        const char c = text[i];
        if (escaped)
            escaped = false;
        else if (c == '"')
            quoted = !quoted;
        else if (c == '^' && !quoted)
            escaped = true;
    }
    return quoted ? Place::quoted : escaped ? Place::outside_escaped : Place::outside;
}

// cmd.exe's characters that end a name or act on the command line.
bool plain_for_cmd(unsigned char c)
{
    return !(c <= ' ' || c == '&' || c == '|' || c == '<' || c == '>' || c == '^' || c == '(' ||
             c == ')' || c == '%' || c == '!' || c == '"' || c == ',' || c == ';' || c == '=' ||
             c == '\'' || c == '+' || c == '[' || c == ']' || c == '{' || c == '}' || c == '`' ||
             c == '~');
}

// True when one of the characters of text (those of one byte) is in set.
bool holds_any(std::string_view text, std::string_view set, Encoding encoding)
{
    for (std::size_t i = 0; i < text.size(); i += char_bytes(text, i, encoding))
        if (char_bytes(text, i, encoding) == 1 && set.find(text[i]) != std::string_view::npos)
            return true;
    return false;
}

bool plain_name(std::string_view name, Encoding encoding)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); i += char_bytes(name, i, encoding))
        if (char_bytes(name, i, encoding) == 1 &&
            !plain_for_cmd(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::string outside_quotes(std::string_view name, Encoding encoding)
{
    // Between double quotes cmd.exe takes every character as it is but "%"
    // and "!"; a Windows name holds no double quote.
    return plain_name(name, encoding) ? std::string(name) : "\"" + std::string(name) + "\"";
}

bool holds_control(std::string_view name)
{
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
    return false;
}

} // namespace

std::optional<std::string> name_in_command_line(std::string_view before, std::string_view name,
                                                std::string_view after, Encoding encoding)
{
    // cmd.exe expands %NAME% and, where delayed expansion is on, !NAME!,
    // inside quotes as well: no form of such a name is safe.
    if (name.empty() || holds_control(name) || holds_any(name, "%!\"", encoding))
        return std::nullopt;
    // Where delayed expansion is on, a word that holds "!" loses its carets.
    if (holds_any(name, "^", encoding) &&
        (holds_any(before, "!", encoding) || holds_any(after, "!", encoding)))
        return std::nullopt;
    switch (place_behind(before, encoding)) {
    case Place::outside:
        return outside_quotes(name, encoding);
    case Place::outside_escaped: {
        if (plain_name(name, encoding))
            return std::string(name);
        // The caret in front quotes the first character, whatever it is.
        const std::size_t first = char_bytes(name, 0, encoding);
        return std::string(name.substr(0, first)) +
               (first < name.size() ? outside_quotes(name.substr(first), encoding)
                                    : std::string());
    }
    case Place::quoted:
        return std::string(name);
    }
    return std::nullopt;
}

} // namespace platform
