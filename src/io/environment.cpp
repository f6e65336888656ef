// The process environment, looked up byte for byte.
#include "io/environment.h"

#include "platform/process.h"

namespace {

// The first entry "name=...", or nullptr.
const char* find_entry(std::string_view name)
{
    // The list ends at a null pointer, and a null list counts as empty.
    for (char** entry = platform::environment_entries(); entry && *entry; ++entry) {
        std::string_view text = *entry;
        // The size test keeps the index of the "=" inside the entry; that "=" stops "PATH" from
        // matching "PATHEXT=x".
        if (text.size() > name.size() && text.substr(0, name.size()) == name &&
            text[name.size()] == '=')
            return *entry;
    }
    return nullptr;
}

} // namespace

bool environment_entry(std::string_view name, Text& value)
{
    const char* entry = find_entry(name);
    if (!entry)
        return false;
    // For "HOME=/x" the value starts at byte 5; "HOME=" gives an empty one.
    value = std::string_view(entry).substr(name.size() + 1);
    return true;
}

bool environment_entry_exact(std::string_view name)
{
    const char* entry = find_entry(name);
    // An absent entry counts as exact.
    return !entry || platform::entry_exact(entry);
}

Text environment_value(std::string_view name, Where where)
{
    if (name.empty() || name.find_first_of(" =") != std::string_view::npos)
        raise_error(ErrorCode::out_of_range, where);
    Text value;
    // The result can be ignored: without an entry, value stays empty.
    environment_entry(name, value);
    // A text holds at most 32767 bytes.
    if (value.size() > max_text_bytes)
        raise_error(ErrorCode::out_of_range, where);
    return value;
}
