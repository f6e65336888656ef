// Record dispatch by record letter, and the single-character rewrites of
// "A", "O" and "F" records.
#include "records/dispatch.h"

#include "failure/failure.h"
#include "failure/interrupt.h"
#include "io/console_lines.h"
#include "io/record_io.h"
#include "records/expand.h"
#include "records/split.h"
#include "state/run.h"

namespace {

bool switch_on()
{
    return run.zeroing_switch_flag == 1;
}

// Position of the n-th comma of the record, 0 when it has fewer.
Int16 nth_comma(std::string_view record, int n)
{
    Int16 position = 0;
    for (int k = 0; k < n; ++k) {
        position = find(inc16(position), record, ",");
        if (position == 0)
            return 0;
    }
    return position;
}

// Sets the character at position to "0", except a comma: merging two fields
// would shift every field behind them. A position just past the record ends
// the run with error 5, reported at the caller's place.
void zero_unless_comma(Text& record, Int16 position, Where where = Where::current())
{
    if (equals(substr(record, position, 1, where), ","))
        return;
    overwrite(record, position, 1, "0", where);
}

// The first character of field 2, the character right after the second
// comma; 0 when there is no second comma or field 2 is empty.
Int16 field_two_position(std::string_view record)
{
    Int16 comma = nth_comma(record, 2);
    if (comma == 0)
        return 0;
    Int16 position = inc16(comma);
    if (position > length(record) || equals(substr(record, position, 1), ","))
        return 0;
    return position;
}

// The rules that aim at field 2 were written for records whose field 1 is
// one character, where field 2 begins at position 5; a shorter record has
// no position 5 and ends the run with error 5, reported at the caller's
// place.
void require_position_five(std::string_view record, Where where = Where::current())
{
    if (length(record) < 5)
        raise_error(ErrorCode::out_of_range, where);
}

void object_name_record()
{
    run.object_name = field_entry(2);
    write_record(run.current_record);
    check_interrupt();
    show_line(run.object_name);
}

void attribute_record()
{
    // Taken before the rewrite: the line records of this object still need
    // the dash pattern that the rewritten record no longer asks for.
    run.dash_type = value_entry(2);
    Int16 comma = find(7, run.current_record, ",");
    if (switch_on() && comma != 0)
        zero_unless_comma(run.current_record.rewritable(), inc16(comma));
    if (find(1, run.object_name, "Scale") != 0 && run.dash_type != 0) {
        require_position_five(run.current_record);
        if (Int16 position = field_two_position(run.current_record); position != 0)
            overwrite(run.current_record.rewritable(), position, 1, "0");
    }
    write_record(run.current_record);
}

void o_record()
{
    if (switch_on()) {
        require_position_five(run.current_record);
        Int16 position = field_two_position(run.current_record);
        if (position != 0 && find(1, run.current_record, "7") != position)
            overwrite(run.current_record.rewritable(), position, 1, "0");
    }
    write_record(run.current_record);
}

void f_record()
{
    if (switch_on()) {
        Int16 fifth = nth_comma(run.current_record, 5);
        if (fifth == 0)
            raise_error(ErrorCode::out_of_range);
        // With exactly five commas there is no sixth, and the record is
        // left as it is rather than losing its letter.
        if (Int16 sixth = find(inc16(fifth), run.current_record, ","); sixth != 0)
            zero_unless_comma(run.current_record.rewritable(), inc16(sixth));
    }
    write_record(run.current_record);
}

void other_record()
{
    write_record(run.current_record);
}

// The records other than lines. Kept out of dispatch_record, so that a
// line, nearly every record, goes on to its handler at once.
[[gnu::noinline]] void dispatch_other_record(std::string_view letter)
{
    if (letter.size() == 1) {
        switch (letter[0]) {
        case '%':
            object_name_record();
            return;
        case 'A':
            attribute_record();
            return;
        case 'O':
            o_record();
            return;
        case 'F':
            f_record();
            return;
        default:
            break;
        }
    }
    other_record();
}

} // namespace

// Every record letter of a drawing is one character.
void dispatch_record()
{
    const std::string_view letter = field_entry(0);
    if (letter == "L")
        process_line_record();
    else
        dispatch_other_record(letter);
}
