// Reading the records of a GRA drawing.
#include "records.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace gra2svg {

namespace {

// Turns the bytes of a file into lines, tells from the first of them which form the drawing has,
// and splits a line into its letter and values. LineReader hands out views into its own storage,
// and the records, values and texts cut from a line are views too, so all of them end with the
// following call of next. FormGuess looks at lines in file order and keeps its state between them.
// Numbers are converted only when asked for, and a field that fails becomes an empty optional,
// leaving its neighbours intact.
constexpr std::size_t noted_lines = 10;

bool separator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view without_cr(std::string_view text)
{
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

} // namespace

// Overwrites the buffer, so it may run only once every byte in it has been used. Bytes that arrive
// before an error are still handed out; the failure is recorded at the read that yields nothing,
// and from then on no further read is tried.
bool LineReader::fill()
{
    if (failed_)
        return false;
    std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (got == 0 && std::ferror(file_)) {
        failed_ = true;
        error_ = errno;
    }
    start_ = 0;
    end_ = got;
    any_byte_ = any_byte_ || got > 0;
    return got > 0;
}

// Expects needed to be at most longest_record + 1. With a capacity of 5 MiB the doubling gives 10
// MiB, which is over half of the 16 MiB limit, so the room becomes the limit plus one byte and no
// later piece of a line can outgrow it.
void LineReader::grow_long_line(std::size_t needed)
{
    // Doubled, until the next doubling would come near the longest record:
    // then that at once. A new string of that room, so that the library
    // does not double it on its own account.
    std::size_t room = std::max(needed, 2 * long_.capacity());
    if (room > longest_record / 2)
        room = longest_record + 1;
    std::string grown;
    grown.reserve(room);
    grown.append(long_);
    long_.swap(grown);
}

// The count goes on rising while the list stops at noted_lines entries, so a file full of such
// lines can't make it grow without bound.
void LineReader::note_too_long(std::size_t index)
{
    ++too_long;
    if (too_long_lines.size() < noted_lines)
        too_long_lines.push_back(index);
}

bool LineReader::next(Line& line)
{
    long_.clear();
    bool skipping = false, started = false;
    for (;;) {
        // Running out of buffer is not the end of a line: what has been gathered in long_ stays,
        // and the loop goes on with the refilled buffer.
        if (start_ == end_ && !fill()) {
            // The file ends inside the line, or after the last one.
            if (!started)
                return false;
            if (skipping) {
                note_too_long(index_++);
                return false;
            }
            // A last line without a line feed is still given, marked as not ended. A read that
            // fails inside a line also comes here; the call after that returns false.
            line = {without_cr(long_), index_++, false};
            return true;
        }
        started = true;
        const char* from = buffer_.data() + start_;
        const void* found = std::memchr(from, '\n', end_ - start_);
        std::size_t length = found ? static_cast<const char*>(found) - from : end_ - start_;
        start_ += length + (found ? 1 : 0);
        // An empty long_ means that this is the line's first piece, so the text can point straight
        // into the buffer without a copy.
        if (!skipping && long_.empty() && found) {
            // The whole line lies in the buffer.
            line = {without_cr({from, length}), index_++, true};
            if (line.text.size() <= longest_record)
                return true;
            note_too_long(line.index);
            started = false;
            continue;
        }
        if (!skipping) {
            std::size_t needed = long_.size() + length;
            // One byte over the limit is let through because it may be the CR of the line end,
            // which doesn't count. Beyond that the gathered text is freed and the rest of the line
            // is only searched for its line feed.
            if (needed > longest_record + 1) {
                skipping = true;
                std::string().swap(long_);
            } else {
                if (needed > long_.capacity())
                    grow_long_line(needed);
                long_.append(from, length);
            }
        }
        if (!found)
            continue;
        // The skipped line still uses up an index, so later lines keep their true positions.
        // Resetting started makes a file that ends right here return false rather than an extra
        // empty line.
        if (skipping) {
            note_too_long(index_++);
            skipping = started = false;
            continue;
        }
        line = {without_cr(long_), index_++, true};
        // Only now is it known whether the extra byte was a CR; if it wasn't, the line is one byte
        // too long and is skipped as well.
        if (line.text.size() <= longest_record)
            return true;
        note_too_long(line.index);
        long_.clear();
        started = false;
    }
}

std::optional<Form> FormGuess::take(const Line& line)
{
    // Another first line settles the form at once, while the newer header still has to be
    // confirmed by the records after it.
    if (line.index == 0) {
        newer_header_ = line.text == "%Ngraph GRAF";
        if (!newer_header_)
            return Form::older;
        return std::nullopt;
    }
    if (line.index < header_records || line.text.empty())
        return std::nullopt;
    std::string_view text = line.text;
    if (std::string_view("%FSK").find(text[0]) != std::string_view::npos) {
        // An older text record has its count: "S,-1,text,". (A newer text
        // may well begin with a comma: "S, and more".)
        if (text.substr(1, 4) == ",-1,")
            return Form::older;
        return std::nullopt;
    }
    if (text.back() == ',')
        return Form::older;
    // Only records outside %, F, S and K count towards the eight, and a single closing comma among
    // them decides for the older form before that.
    if (++looked_at_ == 8)
        return Form::newer;
    return std::nullopt;
}

// The lines looked at are used up: the reader stands after the one that decided. An empty file
// gives the older form.
Form form_of(LineReader& lines)
{
    FormGuess guess;
    Line line;
    while (lines.next(line))
        if (std::optional<Form> form = guess.take(line))
            return *form;
    return guess.at_end();
}

// For " L,4,0,0,5,5" the letter is "L" and the values are ",4,0,0,5,5"; the leading separator is
// left for ValueReader to pass over.
Record record_of(const Line& line)
{
    Record record{line.text, line.index, {}, {}, false};
    std::string_view raw = line.text;
    std::size_t i = 0;
    while (i < raw.size() && blank(raw[i]))
        ++i;
    if (i == raw.size()) {
        record.blank = true;
        return record;
    }
    std::size_t letter = i;
    while (i < raw.size() && !separator(raw[i]))
        ++i;
    record.letter = raw.substr(letter, i - letter);
    record.values = raw.substr(i);
    return record;
}

// The text must not be empty, since substr(1) would throw std::out_of_range. Blanks are kept
// because they belong to the string.
Record string_record_of(const Line& line)
{
    return {line.text, line.index, line.text.substr(0, 1), line.text.substr(1), false};
}

// A run of separators counts as one, so "4,,7" yields 4 and 7, and closing commas add no value. At
// the end value is left unchanged.
bool ValueReader::next(std::string_view& value)
{
    std::size_t i = 0;
    while (i < rest_.size() && separator(rest_[i]))
        ++i;
    if (i == rest_.size()) {
        rest_ = {};
        return false;
    }
    std::size_t start = i;
    while (i < rest_.size() && !separator(rest_[i]))
        ++i;
    value = rest_.substr(start, i - start);
    rest_.remove_prefix(i);
    return true;
}

std::optional<double> number(std::string_view text)
{
    // std::from_chars doesn't accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12x" is no number. The comparison is negated so that
    // NaN, for which it is false, is refused along with values that are too large.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(std::abs(value) <= largest_value))
        return std::nullopt;
    return value;
}

Values numbers(const Record& record)
{
    Values result;
    ValueReader values(record.values);
    std::string_view value;
    // The count is passed over without being checked against the values that follow. From
    // ",4,0,0,5,x" come 0, 0 and 5, then five empty entries.
    if (!values.next(value))
        return result;
    for (std::size_t i = 0; i < result.size() && values.next(value); ++i)
        result[i] = number(value);
    return result;
}

// count may be at most 8, the size of the array.
bool all_there(const Values& values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!values[i])
            return false;
    return true;
}

std::size_t value_count(const Record& record)
{
    ValueReader values(record.values);
    std::string_view value;
    std::size_t count = 0;
    while (values.next(value))
        ++count;
    // Without this case a record with no values would wrap round to a huge unsigned number.
    return count == 0 ? 0 : count - 1;
}

// Works on the raw line because splitting it into values would lose the commas and blanks of the
// text: "S,-1,a, b,," gives "a, b,". "S,-1," gives an empty text, not none.
std::optional<std::string_view> older_text(std::string_view raw)
{
    std::size_t first = raw.find(',');
    if (first == std::string_view::npos)
        return std::nullopt;
    std::size_t second = raw.find(',', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    std::string_view text = raw.substr(second + 1);
    if (!text.empty() && text.back() == ',')
        text.remove_suffix(1);
    return text;
}

} // namespace gra2svg
