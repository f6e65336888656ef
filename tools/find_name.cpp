// Finding a file name blind to letter case.
#include "find_name.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace gra2svg {

namespace {

namespace fs = std::filesystem;

bool lead_byte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

unsigned char ascii_upper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool same_blind_to_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (lead_byte(x) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (ascii_upper(x) != ascii_upper(y)) {
            return false;
        }
    }
    return true;
}

// The components of name; a backslash that is the second byte of a
// double-byte character does not separate.
std::vector<std::string> components(std::string_view name)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (lead_byte(c) && i + 1 < name.size()) {
            parts.back() += name.substr(i, 2);
            ++i;
        } else if (c == '/' || c == '\\') {
            if (!parts.back().empty())
                parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(c);
        }
    }
    return parts;
}

std::string joined(const std::string& dir, const std::string& part)
{
    if (dir.empty())
        return part;
    return dir.back() == '/' ? dir + part : dir + "/" + part;
}

std::optional<std::string> spelling_in(const std::string& dir, const std::string& part)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(joined(dir, part), error)))
        return part;
    if (part == "." || part == "..")
        return std::nullopt;
    std::optional<std::string> found;
    fs::directory_iterator entries(dir.empty() ? "." : dir, error);
    for (fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
        std::string candidate = entries->path().filename().string();
        if (same_blind_to_case(candidate, part) && (!found || candidate < *found))
            found = candidate;
    }
    return found;
}

} // namespace

std::string find_name(const std::string& name)
{
    std::vector<std::string> parts = components(name);
    bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
    std::string path = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;
        std::optional<std::string> spelling = spelling_in(path, parts[i]);
        if (!spelling)
            return name;
        path = joined(path, *spelling);
    }
    return path.empty() ? name : path;
}

} // namespace gra2svg
