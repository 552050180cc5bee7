// UTF-8 (WTF-8) to the UTF-16 of the Win32 calls and back, by the program's one codec.

#include "platform/WideText.h"

#include "text/Utf16.h"

namespace platform::win32 {

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wideFromUtf8(std::string_view text)
{
    const std::u16string wide = text::utf16FromWtf8(text);
    return std::wstring(wide.begin(), wide.end());
}

std::string utf8FromWide(std::wstring_view text)
{
    return text::wtf8FromUtf16(std::u16string(text.begin(), text.end()));
}

} // namespace platform::win32
