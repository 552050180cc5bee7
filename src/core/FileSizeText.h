#pragma once
// The size text of a result row.

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The size text of a result row, in UTF-8: powers of 1024, strict boundaries,
// at most two decimals rounded half up, the given decimal separator (the
// locale's, which the front end passes). 0 bytes reads " bytes", with no digit.
std::string FormatFileSize(std::uint64_t size, std::string_view decimalSeparator);

} // namespace core
