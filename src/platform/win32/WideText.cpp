// UTF-8 texts and paths to the UTF-16 of the Win32 calls and back, unpaired surrogates kept.
#include "platform/win32/WideText.h"

#include <cstdint>

namespace platform::win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point that starts at `at`, and how many bytes it takes. Unlike
// strict UTF-8, a three-byte form of a surrogate is taken (WTF-8), since a
// file name on Windows may hold one; a byte that starts no valid sequence is
// one U+FFFD.
char32_t decodeAt(std::string_view utf8, std::size_t at, std::size_t &length)
{
    const auto lead = static_cast<unsigned char>(utf8[at]);
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t needed = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 2;
        codePoint = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 3;
        codePoint = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 4;
        codePoint = lead & 0x07;
        smallest = 0x10000;
    } else {
        return kReplacement;
    }
    if (at + needed > utf8.size())
        return kReplacement;
    for (std::size_t i = 1; i < needed; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[at + i]);
        if (!isContinuation(byte))
            return kReplacement;
        codePoint = codePoint << 6 | (byte & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF)
        return kReplacement;
    length = needed;
    return codePoint;
}

void appendUtf8(std::string &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | codePoint >> 6));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | codePoint >> 12));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | codePoint >> 18));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::wstring wideFromUtf8(std::string_view utf8)
{
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 1;
        const char32_t codePoint = decodeAt(utf8, at, length);
        at += length;
        if (codePoint >= 0x10000) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(codePoint));
        }
    }
    return wide;
}

std::string utf8FromWide(std::wstring_view wide)
{
    std::string utf8;
    utf8.reserve(wide.size());
    for (std::size_t at = 0; at < wide.size(); ++at) {
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(wide[at]));
        if (isHighSurrogate(unit) && at + 1 < wide.size()) {
            const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(wide[at + 1]));
            if (isLowSurrogate(next)) {
                appendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++at;
                continue;
            }
        }
        appendUtf8(utf8, unit);
    }
    return utf8;
}

} // namespace platform::win32
