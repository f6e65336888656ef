// Fuzz target: a field text read as a number (parse_number, field_value).
//
// Every field of every record goes through this conversion, labels and
// Japanese text included, so any bytes are a fair input. A text either
// converts to a 16-bit value or ends the run with 2, 6 or 13, and the result
// depends only on the number at the start of the text; field_value, with its
// short way, gives what the general reading alone (field_value_by_rules)
// gives. The same bytes as a text: length, substr_view and find, with
// their short way over bytes below 0x80, give what the character walk
// (text/text_rules.h) gives.
#include <cmath>
#include <cstdint>
#include <string>

#include "harness.h"
#include "text/number.h"
#include "text/number_rules.h"
#include "text/text.h"
#include "text/text_rules.h"

namespace {

struct Outcome {
    int code = 0;
    Int16 value = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome field_outcome(std::string_view text)
{
    Outcome outcome;
    outcome.code = ending_code([&] { outcome.value = field_value(text); });
    if (outcome.code != 0)
        outcome.value = 0;
    return outcome;
}

bool is_conversion_code(int code)
{
    return code == 0 || code == 2 || code == 6 || code == 13;
}

// The same text with every one-byte letter in upper case; the second byte of
// a double-byte character stays.
std::string upper_cased(std::string_view text)
{
    std::string out;
    for (std::string_view c : characters(text)) {
        if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z')
            out += static_cast<char>(c[0] - 'a' + 'A');
        else
            out += c;
    }
    // A dangling lead byte is still part of the text.
    if (out.size() < text.size())
        out += text.substr(out.size());
    return out;
}

bool ends_with_dangling_lead_byte(std::string_view text)
{
    std::size_t whole = 0;
    for (std::string_view c : characters(text))
        whole += c.size();
    return whole < text.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_input();
    std::string text(reinterpret_cast<const char*>(data), size);

    double number = 0;
    int parse_code = ending_code([&] { number = parse_number(text); });
    REQUIRE_BECAUSE(is_conversion_code(parse_code), shown(text));
    if (parse_code == 0)
        REQUIRE_BECAUSE(std::isfinite(number), shown(text));

    Outcome outcome = field_outcome(text);
    REQUIRE_BECAUSE(is_conversion_code(outcome.code), shown(text));
    if (parse_code != 0) {
        // field_value is parse_number, then the rounding.
        REQUIRE_BECAUSE(outcome.code == parse_code, shown(text));
    } else if (outcome.code == 0) {
        REQUIRE_BECAUSE(std::fabs(number - outcome.value) <= 0.5, shown(text));
    } else {
        REQUIRE_BECAUSE(outcome.code == 6 && std::fabs(number) >= 32767.5, shown(text));
    }

    // The short way of field_value gives what the general reading alone
    // gives, and the readings that name their failure agree with the ones
    // that end the run.
    const IntegerReading by_rules = field_value_by_rules(text);
    const Outcome rules_outcome{by_rules.failure ? static_cast<int>(*by_rules.failure) : 0,
                                by_rules.value};
    REQUIRE_BECAUSE(outcome == rules_outcome, shown(text));
    const NumberReading reading = read_number(text);
    REQUIRE_BECAUSE((reading.failure ? static_cast<int>(*reading.failure) : 0) == parse_code,
                    shown(text));
    if (parse_code == 0)
        REQUIRE_BECAUSE(reading.value == number, shown(text));

    if (outcome.code == 0) {
        // The value written back as decimal reads as the same value.
        Outcome again = field_outcome(format_int(outcome.value));
        REQUIRE_BECAUSE(again == outcome, shown(text) + " -> " + shown(format_int(outcome.value)));
    }

    // Leading blanks are passed over.
    REQUIRE_BECAUSE(field_outcome(" " + text) == outcome, shown(text));
    REQUIRE_BECAUSE(field_outcome("\x81\x40" + text) == outcome, shown(text));
    // Letters count without regard to case.
    REQUIRE_BECAUSE(field_outcome(upper_cased(text)) == outcome, shown(text));
    // The text ends at a comma; what follows is never looked at. (Behind a
    // dangling lead byte the comma would be its second byte.)
    if (!ends_with_dangling_lead_byte(text)) {
        REQUIRE_BECAUSE(field_outcome(text + ",") == outcome, shown(text));
        REQUIRE_BECAUSE(field_outcome(text + ",&J" + text) == outcome, shown(text));
    }

    if (text.size() <= 64) {
        REQUIRE_BECAUSE(length(text) == text_rules::length(text), shown(text));
        const auto n = static_cast<Int16>(text.size());
        for (Int16 start = 1; start <= n + 1; ++start) {
            for (const Int16 count : {Int16{0}, Int16{1}, Int16{3}, n}) {
                REQUIRE_BECAUSE(substr_view(text, start, count) ==
                                    text_rules::substr_view(text, start, count),
                                shown(text) + " from " + std::to_string(start));
            }
            // Patterns from the text itself, and a comma.
            for (const std::string_view pattern :
                 {std::string_view(","), std::string_view(text).substr(n / 2, 2),
                  std::string_view(text).substr(0, 1)}) {
                REQUIRE_BECAUSE(find(start, text, pattern) ==
                                    text_rules::find(start, text, pattern),
                                shown(text) + " from " + std::to_string(start));
            }
        }
    }
    return 0;
}
