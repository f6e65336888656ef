// Reading the records of a GRA drawing: its lines one at a time from a
// file, the form the drawing has, and in each record its letter and its
// values. What a record draws is for drawing.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gra2svg {

// A record longer than this, in bytes without its line end, is skipped.
constexpr std::size_t longest_record = std::size_t{16} << 20;

// The first two records are the headers, never drawn.
constexpr std::size_t header_records = 2;

struct Line {
    std::string_view text; // without its line end (LF or CR LF)
    std::size_t index = 0; // 0 for the first line
    bool ended = true;     // false: the file ends inside the line
};

// The lines of a file, read from where it stands through a buffer of a
// fixed size. A line longer than longest_record is skipped and noted, not
// held.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file) {}

    // The next line, valid until the next call; false at the end of the
    // file or when reading fails.
    bool next(Line& line);
    bool failed() const { return failed_; }
    int error() const { return error_; } // the errno of the failure
    bool any_byte() const { return any_byte_; }

    // The lines skipped as too long: how many, and the first few.
    std::size_t too_long = 0;
    std::vector<std::size_t> too_long_lines;

private:
    bool fill();
    void grow_long_line(std::size_t needed);
    void note_too_long(std::size_t index);

    std::FILE* file_;
    std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 16);
    std::size_t start_ = 0, end_ = 0;
    std::string long_; // a line that runs on past the buffer
    std::size_t index_ = 0;
    bool failed_ = false, any_byte_ = false;
    int error_ = 0;
};

// The two forms of the format: the older one (CR LF, trailing commas,
// text records "S,-1,text,", 3-bit colours) and the one Ngraph 6 writes
// ("%Ngraph GRAF", LF, "Stext", G colours, H font metrics).
enum class Form { older, newer };

// The form, told from the first lines: the newer one begins with
// "%Ngraph GRAF" and its records of numbers end without a comma;
// everything else is read as the older form. (A text ends as it likes, so
// a record that may hold one counts only when it has the older form's
// count, -1, after its letter.)
class FormGuess {
public:
    // Takes the next line; the form once it is known.
    std::optional<Form> take(const Line& line);
    // The form when the lines have ended before it was known.
    Form at_end() const { return newer_header_ ? Form::newer : Form::older; }

private:
    bool newer_header_ = false;
    int looked_at_ = 0;
};

// The form of the drawing whose lines start at lines.
Form form_of(LineReader& lines);

struct Record {
    std::string_view raw;    // the line
    std::size_t index = 0;   // its line index
    std::string_view letter; // empty for a line that starts with a comma
    std::string_view values; // what follows the letter
    bool blank = false;      // a line of blanks: no record at all
};

// A record of values: blanks and tabs before its letter are passed over;
// the letter is what comes before the first blank, tab or comma.
Record record_of(const Line& line);

// A record of the newer form made of its letter (the first byte) and the
// string that follows it: %, F and S.
Record string_record_of(const Line& line);

// The values of a record one at a time; blanks, tabs and commas all
// separate them.
class ValueReader {
public:
    explicit ValueReader(std::string_view values) : rest_(values) {}
    bool next(std::string_view& value);

private:
    std::string_view rest_;
};

// A value beyond this (10 km) is taken for a damaged field.
constexpr double largest_value = 1e9;

// A value as a number; none when it is not one or is beyond largest_value.
std::optional<double> number(std::string_view text);

// The numbers of the first values of a record after its count (the first
// value); none where a value is missing or not a number.
using Values = std::array<std::optional<double>, 8>;
Values numbers(const Record& record);

// True when the first count of the values are there.
bool all_there(const Values& values, std::size_t count);

// How many values follow a record's count.
std::size_t value_count(const Record& record);

// The text of an older text record: what follows its second comma, less
// one closing comma; none without the two commas.
std::optional<std::string_view> older_text(std::string_view raw);

} // namespace gra2svg
