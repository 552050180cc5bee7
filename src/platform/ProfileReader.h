#pragma once
// The profile reader: looks keys up in INI files by the Windows profile rules, on UTF-8 text.

#include "platform/Paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Largest profile file read, in bytes. A language file is a few kilobytes; a
// limit far above that keeps a mistaken or hostile file (a disk image, a log
// named *.ini) from costing seconds and hundreds of megabytes, since the file
// is decoded and indexed whole each time it changes.
inline constexpr std::int64_t kProfileFileMaxSize = 1 << 20;

// Reads the file (any of the encodings decodeTextFile accepts) and looks the
// key up; the value comes back as UTF-8. Only a regular file of at most
// kProfileFileMaxSize bytes is read: a FIFO, a device or a link to one gives
// nothing at once, as does a file that cannot be read. The section read is
// kept while the file's identity, size and modification time stay the same,
// so repeated lookups read the file once; a file replaced or edited is read
// anew at the next lookup.
std::optional<std::string> readProfileString(const NativePath &file, std::string_view section, std::string_view key);

} // namespace platform
