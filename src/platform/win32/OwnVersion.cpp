// The version text of a program file on Windows: its version resource (not read yet: none is found).

#include "platform/OwnVersion.h"

namespace platform {

std::optional<std::string> programFileVersion(const NativePath &)
{
    return std::nullopt;
}

std::optional<std::string> ownVersion()
{
    return std::nullopt;
}

} // namespace platform
