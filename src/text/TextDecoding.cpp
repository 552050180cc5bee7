// Decoding of language-file bytes (UTF-16 with a mark, UTF-8, Windows-1252) into UTF-8.
#include "text/TextDecoding.h"

#include "text/Utf16.h"

#include <array>

namespace text {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five codes that
// the code page leaves undefined map to themselves, as Windows does.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decodeCp1252(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : static_cast<char16_t>(byte));
    }
    return utf8FromUtf16(text);
}

} // namespace

std::string decodeTextFile(std::string_view bytes)
{
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return utf8FromUtf16(utf16FromBytes(bytes.substr(2), true));
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return utf8FromUtf16(utf16FromBytes(bytes.substr(2), false));
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return decodeCp1252(bytes);
}

} // namespace text
