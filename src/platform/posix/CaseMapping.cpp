// Case mapping on Linux: the C library's tables of the C.UTF-8 locale.

#include "text/CaseMapping.h"

#include <cwctype>
#include <locale.h>

namespace text {
namespace {

// The C library's Unicode tables, independent of the locale the program runs in.
locale_t unicodeLocale()
{
    static const locale_t locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made != static_cast<locale_t>(nullptr) ? made : ::newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return locale;
}

} // namespace

char32_t upperThenLower(char32_t codePoint)
{
    const auto wide = static_cast<wint_t>(codePoint);
    return static_cast<char32_t>(::towlower_l(::towupper_l(wide, unicodeLocale()), unicodeLocale()));
}

} // namespace text
