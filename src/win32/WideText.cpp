// Conversions between the program's UTF-8 texts and the UTF-16 texts of the Win32 calls.
#include "win32/WideText.h"

#include "core/Utf16.h"

namespace win32 {

// wchar_t is a UTF-16 code unit on Windows, so the core's codec serves.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wideText(std::string_view utf8)
{
    const std::u16string utf16 = text::utf16FromUtf8(utf8);
    return {utf16.begin(), utf16.end()};
}

std::string utf8Text(std::wstring_view wide)
{
    return text::utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t *>(wide.data()), wide.size()));
}

} // namespace win32
