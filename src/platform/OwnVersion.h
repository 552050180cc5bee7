#pragma once
// The version text a program file carries: a note inside the file on Linux, the version resource on Windows.

#include "platform/Paths.h"

#include <optional>
#include <string>

namespace platform {

// The version text the program file at the path carries, as stored (it may
// end in NUL bytes); nothing when the file carries none or cannot be read.
std::optional<std::string> programFileVersion(const NativePath &file);

// The version text of the running program as it was loaded at its start,
// which holds after its file has been deleted or replaced; nothing when it
// cannot be read that way.
std::optional<std::string> ownVersion();

} // namespace platform
