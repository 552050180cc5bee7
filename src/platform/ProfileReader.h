#pragma once

#include "platform/Paths.h"

#include <QString>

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

// Reads the file (any of the encodings decodeTextFile accepts) and looks the
// key up. A file that cannot be read gives nothing.
std::optional<QString> readProfileString(const NativePath &file, const QString &section, const QString &key);

} // namespace platform
