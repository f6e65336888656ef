// The message catalogue by the numbers of its keys.
#include "failure/catalogue_numbers.h"

#include <optional>

#include "failure/failure.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"

// The keys of the internal group.
enum class InternalText : std::uint8_t {
    damaged_text_storage = 0,
    no_work_area = 7,
};

std::optional<std::string_view> internal_entry(InternalText text)
{
    // There is no default on purpose: with -Wswitch raised to an error, a key added to
    // InternalText without a case here does not compile.
    switch (text) {
    case InternalText::damaged_text_storage: // 文字列領域が不正です
        return "\x95\xB6\x8E\x9A\x97\xF1\x97\xCC\x88\xE6\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7";
    case InternalText::no_work_area: // スタック領域が足りません
        // The literal is split before "b" because a hex escape takes in every hex digit that
        // follows it.
        return "\x83X\x83^\x83" "b\x83N\x97\xCC\x88\xE6\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
    }
    // Reached by a number that is no enumerator, such as 3 cast by message_text; the enum's fixed
    // underlying type makes that cast valid.
    return std::nullopt;
}

#pragma GCC diagnostic pop

} // namespace

std::string_view message_text(std::uint8_t group, std::uint8_t code)
{
    switch (group) {
    case error_group:
        return error_text(static_cast<ErrorCode>(code));
    case console_group:
        return console_text(static_cast<ConsoleText>(code));
    case internal_group:
        return internal_entry(static_cast<InternalText>(code)).value_or(undefined_error_text);
    case line_group:
        return code == 0 ? no_line_number : undefined_error_text;
    default:
        return undefined_error_text;
    }
}
