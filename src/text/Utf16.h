#pragma once
// The one UTF-8 / UTF-16 codec of the program, and the case folding that name comparisons use.

#include <string>
#include <string_view>

namespace text {

// UTF-8 to UTF-16. A byte that is not part of a valid UTF-8 sequence becomes
// U+FFFD, one for each such byte.
std::u16string utf16FromUtf8(std::string_view utf8);

// UTF-16 to UTF-8. A surrogate without its partner becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view utf16);

// True when every surrogate in the text stands with its partner.
bool isWellFormedUtf16(std::u16string_view utf16);

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// The same two conversions for the names of a system that keeps UTF-16 names
// without checking them (Windows): a surrogate without its partner is
// written as the three bytes its code point would take (WTF-8) and read back
// as that unit, so that every such name round-trips. Bytes that are not
// UTF-8 otherwise become U+FFFD, one for each, as in utf16FromUtf8.
std::u16string utf16FromWtf8(std::string_view wtf8);
std::string wtf8FromUtf16(std::u16string_view utf16);

// Latin-1 (every byte one character of the same number) to UTF-8.
std::string utf8FromLatin1(std::string_view bytes);

// The code units of UTF-16 text stored as bytes in the given byte order; an
// odd last byte is dropped.
std::u16string utf16FromBytes(std::string_view bytes, bool littleEndian);

// The bytes of UTF-16 text in the given byte order.
std::string bytesFromUtf16(std::u16string_view utf16, bool littleEndian);

// The simple case folding of one code point, as names are compared without
// regard to case: 'A' and 'a' fold alike, and so do 'Ä' and 'ä'.
char32_t foldCase(char32_t codePoint);

// The text with every code point case-folded (UTF-8 in, UTF-8 out); invalid
// bytes are kept as they are, so that two different byte strings never fold
// to one unless they differ only in case.
std::string foldedUtf8(std::string_view utf8);

} // namespace text
