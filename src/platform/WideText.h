#pragma once
// Windows only: UTF-8 texts and paths to the UTF-16 that the Win32 calls take, and back.

#include <string>
#include <string_view>

// Texts and paths are kept as UTF-8 and turned into UTF-16 only at a Win32
// call, in the Windows backend and in the Windows windows alike. A Windows
// name may hold a surrogate without its partner, which UTF-8 cannot carry;
// such a unit is written as the three bytes its code point would take
// (WTF-8), so every name round-trips.
namespace platform::win32 {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

} // namespace platform::win32
