#pragma once
// The profile reader: looks keys up in INI files by the Windows profile rules, on UTF-8 text.

#include "platform/Paths.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Longest value the profile reader hands back, in UTF-16 code units, as with
// a 2048-character buffer. A cut never splits a character that takes two
// units: it then ends one unit short.
inline constexpr std::size_t kProfileValueMaxLength = 2047;

// Looks a key up in an INI text (UTF-8) with the usual profile-reader rules:
// section and key names compared without regard to case, blanks around names
// and values dropped, a value in matching quotes loses them, lines starting
// with ';' are comments, the first matching key wins. Returns nothing when
// the section or the key is missing; an empty value is a value.
std::optional<std::string> findProfileValue(std::string_view text, std::string_view section, std::string_view key);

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
