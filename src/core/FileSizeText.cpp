// The size text of a result row: exact decimal digits of a binary quotient, rounded as the row shows them.

#include "core/FileSizeText.h"

#include <algorithm>

namespace core {

namespace {

// The exact decimal digits of size / 2^shift: the integer part and every
// fractional digit (a binary fraction always ends within `shift` digits).
struct ExactDecimal {
    std::string integer;  // no leading zeros; empty for 0
    std::string fraction; // may be empty
};

ExactDecimal exactQuotient(std::uint64_t size, unsigned shift)
{
    ExactDecimal value;
    const std::uint64_t whole = shift == 0 ? size : size >> shift;
    if (whole != 0)
        value.integer = std::to_string(whole);
    if (shift != 0) {
        const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
        std::uint64_t remainder = size & mask;
        while (remainder != 0) {
            remainder *= 10;
            value.fraction.push_back(static_cast<char>('0' + (remainder >> shift)));
            remainder &= mask;
        }
    }
    return value;
}

// Adds one unit in the last place of the digit string, with carry; returns
// true when the carry ran off the front.
bool incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

// Rounds the value to 18 significant digits, ties to even, as a conversion to
// the 18-digit decimal form does before it is formatted.
void roundToSignificantDigits(ExactDecimal &value, std::size_t significant)
{
    std::string digits = value.integer + value.fraction;
    const std::size_t leadingZeros = value.integer.empty() ? std::min(digits.find_first_not_of('0'), digits.size()) : 0;
    const std::size_t keep = leadingZeros + significant;
    if (digits.size() <= keep)
        return;
    const char next = digits[keep];
    const bool restNonZero = digits.find_first_not_of('0', keep + 1) != std::string::npos;
    const bool lastOdd = keep > 0 && ((digits[keep - 1] - '0') % 2 == 1);
    bool roundUp = next > '5' || (next == '5' && (restNonZero || lastOdd));
    digits.resize(keep);
    std::size_t integerLength = value.integer.size();
    if (roundUp && incrementDigits(digits)) {
        digits.insert(digits.begin(), '1');
        ++integerLength;
    }
    value.integer = digits.substr(0, integerLength);
    value.fraction = digits.substr(integerLength);
    if (!value.integer.empty() && value.integer.find_first_not_of('0') == std::string::npos)
        value.integer.clear();
}

std::string render(std::uint64_t size, unsigned shift, const char *unit, std::string_view separator)
{
    ExactDecimal value = exactQuotient(size, shift);
    roundToSignificantDigits(value, 18);

    // Half up at the second decimal.
    std::string fraction = value.fraction;
    fraction.resize(3, '0');
    const bool roundUp = fraction[2] >= '5';
    fraction.resize(2);
    std::string integer = value.integer.empty() ? std::string("0") : value.integer;
    if (roundUp) {
        std::string digits = integer + fraction;
        if (incrementDigits(digits))
            digits.insert(digits.begin(), '1');
        integer = digits.substr(0, digits.size() - 2);
        fraction = digits.substr(digits.size() - 2);
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    std::string text;
    if (integer != "0")
        text += integer;
    if (!fraction.empty()) {
        text += separator;
        text += fraction;
    }
    text += ' ';
    text += unit;
    return text;
}

} // namespace

std::string FormatFileSize(std::uint64_t size, std::string_view decimalSeparator)
{
    if (size > 1073741824u)
        return render(size, 30, "GB", decimalSeparator);
    if (size > 1048576u)
        return render(size, 20, "MB", decimalSeparator);
    if (size > 1024u)
        return render(size, 10, "KB", decimalSeparator);
    return render(size, 0, "bytes", decimalSeparator);
}

} // namespace core
