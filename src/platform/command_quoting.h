// A file name written into a command line that the command interpreter
// reads: the POSIX shell, or cmd.exe on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sjis/sjis.h"

namespace platform {

// The name as it must stand in a command line between `before` and `after`
// (the rest of the line, in `encoding`), so that the interpreter takes it as
// the name, whole, and acts on nothing it holds. How it is written depends
// on where it stands: outside quotes, inside single quotes or inside double
// quotes of the line around it, behind a backslash or caret that quotes the
// character after it. A name of A-Z a-z 0-9 _ . / : - alone (and the
// characters of other names that no interpreter acts on, on Windows) stands
// as it is, anywhere. Nothing when the name cannot be written there safely:
// for the shell, a name that needs quotes in a place whose quoting the shells
// read differently (inside `...`, ${...}, $((...)), a here-document, behind
// a bare "$"); for cmd.exe, a name that holds "%" or "!", which it expands in
// any quotes.
std::optional<std::string> name_in_command_line(std::string_view before, std::string_view name,
                                                std::string_view after, Encoding encoding);

} // namespace platform
