// Fuzz target: the command tail and what start-up makes of it.
//
// read_command_tail must give the tail from its first non-blank byte up to
// the first CR or NUL, with one-byte letters in upper case and the second
// bytes of double-byte characters as they were. start_up then never fails
// (standard input is empty, so a tail without a name gets the empty name from
// the prompt); the switch flag says whether the prepared tail holds "/C",
// and the base name is the name up to its first ".GRA" and holds none.
#include <cstdint>
#include <string>

#include "driver/startup.h"
#include "harness.h"
#include "state/run.h"

namespace {

bool is_lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string prepared_by_rules(std::string_view raw)
{
    std::size_t start = 0;
    while (start < raw.size() && raw[start] == ' ')
        ++start;
    std::string_view rest = raw.substr(start);
    rest = rest.substr(0, rest.find_first_of(std::string_view("\r\0", 2)));
    std::string out(rest);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (is_lead(c))
            ++i;
        else if (c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Byte offset of the first character at which pattern begins, or npos.
std::size_t find_at_character(std::string_view s, std::string_view pattern)
{
    std::size_t at = 0;
    for (std::string_view c : characters(s)) {
        if (s.substr(at, pattern.size()) == pattern)
            return at;
        at += c.size();
    }
    return std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_input();
    run.raw_command_tail.assign(reinterpret_cast<const char*>(data), size);
    Text tail;
    int code = ending_code([&] { tail = read_command_tail(); });
    REQUIRE_BECAUSE(code == 0, shown(run.raw_command_tail));
    std::string expected_tail = prepared_by_rules(run.raw_command_tail);
    REQUIRE_BECAUSE(tail == expected_tail, shown(run.raw_command_tail) + " gave " + shown(tail));

    code = ending_code([] { start_up(); });
    REQUIRE_BECAUSE(code == 0, shown(run.raw_command_tail));

    std::string name(without_trailing_blanks(without_leading_blanks(tail)));
    std::size_t switch_at = find_at_character(name, "/C");
    REQUIRE_BECAUSE(run.zeroing_switch_flag == (switch_at != std::string::npos ? 1 : 0),
                    shown(run.raw_command_tail));
    if (switch_at != std::string::npos) {
        // Blanking the switch keeps only whole characters: a lead byte at
        // the very end goes.
        std::size_t whole = 0;
        for (std::string_view c : characters(name))
            whole += c.size();
        name.resize(whole);
        name.replace(switch_at, 2, "  ");
    }
    name = without_leading_blanks(without_trailing_blanks(name));
    std::size_t extension_at = find_at_character(name, ".GRA");
    std::string expected_base = name.substr(0, extension_at);
    REQUIRE_BECAUSE(run.base_name == expected_base, shown(run.raw_command_tail) + " gave " +
                                                    shown(run.base_name) + " instead of " +
                                                    shown(expected_base));
    REQUIRE_BECAUSE(find_at_character(run.base_name, ".GRA") == std::string::npos,
                    shown(run.raw_command_tail));

    std::string console = console_output();
    std::string shown_lines = "<<<< STRIPER.EXE  Ver2.00  1995.10.19 >>>\r\n" + run.base_name +
                              ".GRA\r\n";
    REQUIRE_BECAUSE(console.size() >= shown_lines.size() &&
                        console.substr(console.size() - shown_lines.size()) == shown_lines,
                    shown(console));
    return 0;
}
