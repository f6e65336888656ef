// Input file names found blind to letter case, one path component at a
// time, as striper finds its drawing.
#pragma once

#include <string>

namespace gra2svg {

// The path of the entry that name means: each component with its exact
// spelling when there is such an entry, else the first entry in byte order
// that matches it when ASCII letter case is ignored (the bytes of
// double-byte Shift-JIS characters compared exactly). A backslash separates
// components as a slash does. A component that matches nothing is kept as
// given, so that opening the result fails for the name the user wrote.
std::string find_name(const std::string& name);

} // namespace gra2svg
