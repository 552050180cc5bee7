#pragma once

#include <QString>

#include <cstdint>

// The size text of a result row: powers of 1024, strict boundaries, at most
// two decimals rounded half up, the decimal separator of the given locale
// (the user's when none is given). 0 bytes reads " bytes", with no digit.
QString FormatFileSize(std::uint64_t size);
QString FormatFileSize(std::uint64_t size, QChar decimalSeparator);
