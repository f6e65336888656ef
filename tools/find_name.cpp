// Finding a file name blind to letter case, with the tool's own file layer,
// so that gra2svg finds exactly the file that striper would convert.
#include "find_name.h"

#include "platform/files.h"

namespace gra2svg {

std::string find_name(const std::string& name)
{
    platform::ResolvedName found = platform::resolve_name(name);
    return found.found ? found.path : name;
}

} // namespace gra2svg
