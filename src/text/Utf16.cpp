// The one UTF-8 / UTF-16 codec of the program, and the case folding that name comparisons use.

#include "text/Utf16.h"

#include "text/CaseMapping.h"

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether a surrogate's code point in three bytes is a character (WTF-8) or
// bytes that are not UTF-8.
enum class Surrogates { Refused, Kept };

// Decodes one UTF-8 sequence at `at`; advances `at` past it. Nothing (and one
// byte consumed) for a byte that does not start a valid sequence.
bool decodeUtf8(std::string_view bytes, std::size_t &at, char32_t &codePoint,
                Surrogates surrogates = Surrogates::Refused)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        ++at;
        return true;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    } else {
        ++at;
        return false;
    }
    if (at + length > bytes.size()) {
        ++at;
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return false;
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF ||
        (surrogates == Surrogates::Refused && value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return false;
    }
    codePoint = value;
    at += length;
    return true;
}

void appendUtf8(std::string &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendUtf16(std::u16string &out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

std::u16string toUtf16(std::string_view utf8, Surrogates surrogates)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t codePoint = 0;
        appendUtf16(out, decodeUtf8(utf8, at, codePoint, surrogates) ? codePoint : kReplacement);
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16, Surrogates surrogates)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char32_t unit = utf16[i];
        if (isHighSurrogate(unit) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            const bool lone = isHighSurrogate(unit) || isLowSurrogate(unit);
            appendUtf8(out, lone && surrogates == Surrogates::Refused ? kReplacement : unit);
        }
    }
    return out;
}

} // namespace

std::u16string utf16FromUtf8(std::string_view utf8)
{
    return toUtf16(utf8, Surrogates::Refused);
}

std::string utf8FromUtf16(std::u16string_view utf16)
{
    return toUtf8(utf16, Surrogates::Refused);
}

std::u16string utf16FromWtf8(std::string_view wtf8)
{
    return toUtf16(wtf8, Surrogates::Kept);
}

std::string wtf8FromUtf16(std::u16string_view utf16)
{
    return toUtf8(utf16, Surrogates::Kept);
}

bool isWellFormedUtf16(std::u16string_view utf16)
{
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        if (isHighSurrogate(utf16[i]) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1]))
            ++i;
        else if (isHighSurrogate(utf16[i]) || isLowSurrogate(utf16[i]))
            return false;
    }
    return true;
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        if (!decodeUtf8(bytes, at, codePoint))
            return false;
    }
    return true;
}

std::string utf8FromLatin1(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes)
        appendUtf8(out, static_cast<unsigned char>(byte));
    return out;
}

std::u16string utf16FromBytes(std::string_view bytes, bool littleEndian)
{
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        out += littleEndian ? static_cast<char16_t>(first | second << 8) : static_cast<char16_t>(second | first << 8);
    }
    return out;
}

std::string bytesFromUtf16(std::u16string_view utf16, bool littleEndian)
{
    std::string out;
    out.reserve(utf16.size() * 2);
    for (const char16_t unit : utf16) {
        const auto low = static_cast<char>(unit & 0xFF);
        const auto high = static_cast<char>(unit >> 8);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

char32_t foldCase(char32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint;
    // Upper then lower: the forms that differ only in case meet (the Kelvin
    // sign and 'k', say), as a simple case folding has them.
    return upperThenLower(codePoint);
}

std::string foldedUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t start = at;
        char32_t codePoint = 0;
        if (decodeUtf8(utf8, at, codePoint))
            appendUtf8(out, foldCase(codePoint));
        else
            out += utf8[start];
    }
    return out;
}

} // namespace text
