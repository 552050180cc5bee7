#pragma once
// UTF-8 texts and paths to the UTF-16 of the Win32 calls and back.

#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 (or WTF-8, whose unpaired surrogates come back as themselves) to the
// UTF-16 that the wide Win32 calls take.
std::wstring wideFromUtf8(std::string_view utf8);

// UTF-16 from a Win32 call to UTF-8; an unpaired surrogate is kept as WTF-8,
// so that a name read from the system and handed back names the same thing.
std::string utf8FromWide(std::wstring_view wide);

} // namespace platform::win32
