#pragma once
// Decoding of language-file bytes into UTF-8 text, as the Windows profile reader takes them.

#include <string>
#include <string_view>

namespace text {

// Decodes the bytes of a text file the way the Windows profile reader takes
// them: UTF-16 (either byte order) when it starts with a byte-order mark,
// UTF-8 with or without its mark, and Windows-1252 for bytes that are not
// valid UTF-8. A UTF-16 text with an odd byte count loses the last byte; a
// surrogate without its partner becomes U+FFFD. The result is UTF-8.
std::string decodeTextFile(std::string_view bytes);

} // namespace text
