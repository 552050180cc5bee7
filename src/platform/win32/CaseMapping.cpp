// Case mapping on Windows: the system's own tables, those of the invariant locale.

#include "text/CaseMapping.h"

#include <windows.h>

namespace text {
namespace {

// The C library of Windows maps the case of ASCII letters alone, so the
// system's tables are asked.
char32_t mappedCase(char32_t codePoint, DWORD mapping)
{
    wchar_t units[2];
    int length = 1;
    if (codePoint > 0xFFFF) {
        units[0] = static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        length = 2;
    } else {
        units[0] = static_cast<wchar_t>(codePoint);
    }
    wchar_t mapped[4];
    const int got = ::LCMapStringEx(LOCALE_NAME_INVARIANT, mapping, units, length, mapped, 4, nullptr, nullptr, 0);
    if (got == 1)
        return mapped[0];
    if (got == 2 && mapped[0] >= 0xD800 && mapped[0] < 0xDC00)
        return 0x10000 + ((char32_t(mapped[0]) - 0xD800) << 10) + (char32_t(mapped[1]) - 0xDC00);
    return codePoint; // no one-to-one mapping
}

} // namespace

char32_t upperThenLower(char32_t codePoint)
{
    return mappedCase(mappedCase(codePoint, LCMAP_UPPERCASE), LCMAP_LOWERCASE);
}

} // namespace text
