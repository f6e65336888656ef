// A file name in a command line for the POSIX shell (sh -c), written for
// the place where it stands: the shell's quoting is read from the start of
// the line up to that place.
#include "platform/command_quoting.h"

#include <vector>

namespace platform {

namespace {

// Where a place of a command line stands, as the shell reads the text in
// front of it.
enum class Place {
    outside,         // outside quotes
    outside_escaped, // outside quotes, behind a backslash that quotes what follows
    single,          // inside '...'
    double_quoted,   // inside "..."
    double_escaped,  // inside "...", behind a backslash
    dollar_single,   // inside $'...', which some shells read as "$" and '...'
    unsure,          // where the tool does not follow the shell, or shells differ
};

// What the shell is reading: commands (the line itself, or inside $(...)),
// a quoted text, ${...} or `...`.
enum class Frame {
    commands,
    command_substitution,
    single,
    double_quoted,
    dollar_single,
    braces,
    backquotes,
};

bool ends_word(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' ||
           c == '>' || c == '(' || c == ')';
}

// Reads a text as the shell reads it, one character at a time: as dash
// reads it, "$'" a "$" and the beginning of single quotes, or as bash and
// the shells of POSIX.1-2024 read it, "$'" the beginning of $'...', inside
// which a backslash quotes the next character.
class ShellReader {
public:
    explicit ShellReader(bool dollar_single_quotes) : dollar_single_quotes_(dollar_single_quotes)
    {
    }

    // Reads text by its bytes, as dash does, or by the characters of its
    // encoding (a character of several bytes is never a special one), as a
    // shell may that goes by the characters of its locale.
    void read(std::string_view text, bool by_characters, Encoding encoding)
    {
        for (std::size_t i = 0; i < text.size() && !unsure_;) {
            const std::size_t bytes =
                by_characters ? char_bytes_in(encoding, text.data(), text.size(), i) : 1;
            if (bytes > 1) {
                ordinary();
                i += bytes;
            } else {
                read_char(text, i);
            }
        }
    }

    // The place behind the text read.
    Place place() const
    {
        if (unsure_ || bare_dollar_)
            return Place::unsure;
        for (Frame frame : frames_)
            if (frame == Frame::braces || frame == Frame::backquotes)
                return Place::unsure;
        switch (frames_.back()) {
        case Frame::commands:
        case Frame::command_substitution:
            // Inside a comment as well: it ends only at a line end, and a
            // name written in the command line holds none.
            return escaped_ ? Place::outside_escaped : Place::outside;
        case Frame::single:
            return Place::single;
        case Frame::double_quoted:
            return escaped_ ? Place::double_escaped : Place::double_quoted;
        case Frame::dollar_single:
            return escaped_ ? Place::unsure : Place::dollar_single;
        case Frame::braces:
        case Frame::backquotes:
            break;
        }
        return Place::unsure;
    }

private:
    Frame frame() const { return frames_.back(); }

    void open(Frame frame)
    {
        frames_.push_back(frame);
        parentheses_.push_back(0);
        word_start_ = true;
    }

    void close()
    {
        frames_.pop_back();
        parentheses_.pop_back();
        word_start_ = false;
    }

    void ordinary()
    {
        escaped_ = false;
        bare_dollar_ = false;
        word_start_ = false;
    }

    static char at(std::string_view text, std::size_t i)
    {
        return i < text.size() ? text[i] : '\0';
    }

    void read_char(std::string_view text, std::size_t& i)
    {
        const char c = text[i++];
        bare_dollar_ = false;
        if (escaped_) {
            escaped_ = false;
            word_start_ = false;
            return;
        }
        switch (frame()) {
        case Frame::commands:
        case Frame::command_substitution:
            read_in_commands(c, text, i);
            break;
        case Frame::single:
            if (c == '\'')
                close();
            break;
        case Frame::dollar_single:
            if (c == '\\')
                escaped_ = true;
            else if (c == '\'')
                close();
            break;
        case Frame::double_quoted:
            if (c == '\\')
                escaped_ = true;
            else if (c == '"')
                close();
            else if (c == '`')
                open(Frame::backquotes);
            else if (c == '$')
                read_dollar(text, i, false);
            break;
        case Frame::braces:
            read_in_braces(c, text, i);
            break;
        case Frame::backquotes:
            // The text between backquotes is read again as commands, with
            // quoting rules of its own that the shells do not share.
            if (c == '\\')
                escaped_ = true;
            else if (c == '`')
                close();
            else if (c == '\'' || c == '"')
                unsure_ = true;
            break;
        }
    }

    void read_in_commands(char c, std::string_view text, std::size_t& i)
    {
        if (comment_) {
            if (c == '\n') {
                comment_ = false;
                word_start_ = true;
            }
            return;
        }
        switch (c) {
        case '\\':
            escaped_ = true;
            break;
        case '\'':
            open(Frame::single);
            return;
        case '"':
            open(Frame::double_quoted);
            return;
        case '`':
            open(Frame::backquotes);
            return;
        case '$':
            read_dollar(text, i, true);
            return;
        case '#':
            if (word_start_) {
                comment_ = true;
                return;
            }
            break;
        case '(':
            // "((" is arithmetic in some shells, where quotes do not hold.
            if (at(text, i) == '(')
                unsure_ = true;
            ++parentheses_.back();
            break;
        case ')':
            if (parentheses_.back() > 0) {
                --parentheses_.back();
            } else if (frame() == Frame::command_substitution) {
                close();
                return;
            }
            break;
        case '<':
            if (at(text, i) == '<')
                here_document_ = true;
            break;
        case '\n':
            // The lines behind "<<" are a here-document, where quotes are
            // plain characters and $(...) runs.
            if (here_document_)
                unsure_ = true;
            break;
        case 'c':
            // In $(...) a ")" may end a pattern of "case" instead.
            if (word_start_ && frame() == Frame::command_substitution &&
                text.substr(i - 1, 4) == "case" && (i + 3 >= text.size() || ends_word(text[i + 3])))
                unsure_ = true;
            break;
        default:
            break;
        }
        word_start_ = ends_word(c);
    }

    // Behind a "$": $'...', $"...", $(...), ${...}. $((...)) and bash's
    // $[...] are arithmetic, read as if in double quotes, where single
    // quotes are plain characters and $(...) runs.
    void read_dollar(std::string_view text, std::size_t& i, bool in_commands)
    {
        const char next = at(text, i);
        word_start_ = false;
        if ((next == '(' && at(text, i + 1) == '(') || next == '[') {
            unsure_ = true;
        } else if (next == '(') {
            ++i;
            open(Frame::command_substitution);
        } else if (next == '{') {
            ++i;
            open(Frame::braces);
        } else if (in_commands && next == '\'' && dollar_single_quotes_) {
            ++i;
            open(Frame::dollar_single);
        } else if (in_commands && next == '"') {
            ++i;
            open(Frame::double_quoted);
        } else {
            bare_dollar_ = true;
        }
    }

    void read_in_braces(char c, std::string_view text, std::size_t& i)
    {
        const bool in_double = frames_[frames_.size() - 2] == Frame::double_quoted;
        switch (c) {
        case '\\':
            escaped_ = true;
            break;
        case '}':
            close();
            break;
        case '\'':
            // Inside "${...}" the shells read single quotes differently.
            if (in_double)
                unsure_ = true;
            else
                open(Frame::single);
            break;
        case '"':
            open(Frame::double_quoted);
            break;
        case '`':
            open(Frame::backquotes);
            break;
        case '$':
            read_dollar(text, i, !in_double);
            break;
        default:
            break;
        }
    }

    const bool dollar_single_quotes_;
    std::vector<Frame> frames_{Frame::commands};
    std::vector<int> parentheses_{0}; // "(" open in each frame
    bool escaped_ = false;            // a backslash quotes the next character
    bool word_start_ = true;          // a "#" here begins a comment
    bool comment_ = false;
    bool bare_dollar_ = false; // the last character was a "$" that began nothing
    bool here_document_ = false;
    bool unsure_ = false;
};

// The place behind text, read in each of the ways the shells read it:
// unsure unless all agree. A Shift-JIS character whose second byte is "\"
// or "`" is read one way by dash and another by a shell that knows the
// characters; "$'it\'s' " ends quotes for bash and begins them for dash.
Place place_behind(std::string_view text, Encoding encoding)
{
    std::vector<Place> places;
    for (bool by_characters : {false, true}) {
        for (bool dollar_single_quotes : {false, true}) {
            ShellReader reader(dollar_single_quotes);
            reader.read(text, by_characters, encoding);
            places.push_back(reader.place());
        }
    }
    bool same = true, quoted = true;
    for (Place place : places) {
        same = same && place == places.front();
        quoted = quoted && (place == Place::single || place == Place::dollar_single);
    }
    // Inside $'... for bash is inside '... for dash: a name written for
    // $'...' is written for both.
    return same ? places.front() : quoted ? Place::dollar_single : Place::unsure;
}

bool safe_in_shell(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '.' || c == '/' || c == ':' || c == '-';
}

bool plain_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!safe_in_shell(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The name inside single quotes: each single quote ends them, stands behind
// a backslash and opens them again.
std::string in_single_quotes(std::string_view name)
{
    std::string written;
    for (char c : name) {
        if (c == '\'')
            written += "'\\''";
        else
            written += c;
    }
    return written;
}

std::string single_quoted(std::string_view name)
{
    return "'" + in_single_quotes(name) + "'";
}

std::string outside_quotes(std::string_view name)
{
    return plain_name(name) ? std::string(name) : single_quoted(name);
}

} // namespace

std::optional<std::string> name_in_command_line(std::string_view before, std::string_view name,
                                                std::string_view, Encoding encoding)
{
    // A line end would end a comment and start a command.
    if (name.empty() || name.find('\n') != std::string_view::npos)
        return std::nullopt;
    if (plain_name(name))
        return std::string(name);
    switch (place_behind(before, encoding)) {
    case Place::outside:
        return single_quoted(name);
    case Place::outside_escaped:
        // The backslash in front quotes the first byte, whatever it is.
        return std::string(name.substr(0, 1)) +
               (name.size() > 1 ? outside_quotes(name.substr(1)) : std::string());
    case Place::single:
        return in_single_quotes(name);
    case Place::double_quoted:
        // The double quotes end, the name stands in single quotes, and they
        // begin again: a backslash would mean one thing to dash and another
        // to a shell that reads the second byte of a Shift-JIS character as
        // part of it.
        return "\"" + single_quoted(name) + "\"";
    case Place::double_escaped:
        // The backslash in front stands for itself, as it did before "*".
        return "\\\"" + single_quoted(name) + "\"";
    case Place::dollar_single:
        // Plain text reads alike inside $'...' and '...'.
        if (name.find_first_of("'\\") != std::string_view::npos)
            return std::nullopt;
        return std::string(name);
    case Place::unsure:
        break;
    }
    return std::nullopt;
}

} // namespace platform
