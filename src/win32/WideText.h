// Conversions between the program's UTF-8 texts and the UTF-16 texts of the Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// UTF-8 (the program's texts and paths) to the UTF-16 of a Win32 call.
std::wstring wideText(std::string_view utf8);
// UTF-16 from a Win32 call to UTF-8.
std::string utf8Text(std::wstring_view wide);

} // namespace win32
