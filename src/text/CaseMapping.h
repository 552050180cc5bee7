#pragma once
// The case mapping of one code point by the system's Unicode tables, the same whatever locale the program runs in.

namespace text {

// The code point in upper case, then that in lower case: the simple
// (one-to-one) mappings alone, so that names that differ only in case fold
// to the same text. A code point without such a mapping is given back.
char32_t upperThenLower(char32_t codePoint);

} // namespace text
