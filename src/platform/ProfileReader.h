#pragma once

#include "platform/Paths.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// Longest value the profile reader hands back, as with a 2048-character buffer.
inline constexpr qsizetype kProfileValueMaxLength = 2047;

// Looks a key up in an INI text with the usual profile-reader rules: section
// and key names compared without regard to case, blanks around names and
// values dropped, a value in matching quotes loses them, lines starting with
// ';' are comments, the first matching key wins. Returns nothing when the
// section or the key is missing; an empty value is a value.
std::optional<QString> findProfileValue(const QString &text, const QString &section, const QString &key);

// Largest profile file read, in bytes. A language file is a few kilobytes; a
// limit far above that keeps a mistaken or hostile file (a disk image, a log
// named *.ini) from costing seconds and hundreds of megabytes, since the file
// is decoded and indexed whole each time it changes.
inline constexpr std::int64_t kProfileFileMaxSize = 1 << 20;

// Reads the file (any of the encodings decodeTextFile accepts) and looks the
// key up. Only a regular file of at most kProfileFileMaxSize bytes is read:
// a FIFO, a device or a link to one gives nothing at once, as does a file
// that cannot be read. The section read is kept while the file's identity,
// size and modification time stay the same, so repeated lookups read the
// file once; a file replaced or edited is read anew at the next lookup.
std::optional<QString> readProfileString(const NativePath &file, const QString &section, const QString &key);

} // namespace platform
