// The message catalogue looked up by the numbers of its keys, a group and a
// code within the group, as the catalogue's tests name them; the tool
// itself takes its texts by ErrorCode and ConsoleText (failure.h).
#pragma once

#include <cstdint>
#include <string_view>

constexpr std::uint8_t error_group = 0x10;
constexpr std::uint8_t console_group = 0x80;
// Texts for failures of the tool's own storage (0 text storage found
// damaged, 7 no room for the work area), which the tool never shows: its
// storage is the heap, and running out of it is error 14.
constexpr std::uint8_t internal_group = 0x90;
constexpr std::uint8_t line_group = 0x94;

// The catalogue text of (group, code); undefined_error_text for a key that
// has no entry.
std::string_view message_text(std::uint8_t group, std::uint8_t code);
