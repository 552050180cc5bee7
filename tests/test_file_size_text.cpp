// The size text of a result row: its rounding, boundaries and separator.

#include "core/FileSizeText.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct SizeCase {
    std::uint64_t size;
    const char *text;
};

class FileSizeTextTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileSizeTextTable, RendersWithPointSeparator)
{
    EXPECT_EQ(core::FormatFileSize(GetParam().size, "."), GetParam().text);
}

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;

INSTANTIATE_TEST_SUITE_P(
    Boundaries, FileSizeTextTable,
    ::testing::Values(SizeCase{0, " bytes"},                    // no digit at all for zero
                      SizeCase{1, "1 bytes"},                   //
                      SizeCase{1024, "1024 bytes"},             // boundaries are strict
                      SizeCase{1025, "1 KB"},                   // 1.0009... drops its zeros
                      SizeCase{1152, "1.13 KB"},                // exactly 1.125: half goes up
                      SizeCase{1536, "1.5 KB"},                 // no trailing zero
                      SizeCase{1034, "1.01 KB"},                // 1.0097... rounds up into the second digit
                      SizeCase{MiB, "1024 KB"},                 //
                      SizeCase{MiB + 1, "1 MB"},                //
                      SizeCase{5 * MiB, "5 MB"},                //
                      SizeCase{GiB, "1024 MB"},                 //
                      SizeCase{3 * GiB, "3 GB"},                //
                      SizeCase{KiB * 1023 + 1020, "1024 KB"},   // 1023.996...: carry into the integer part
                      SizeCase{5 * GiB + GiB / 4, "5.25 GB"},   // beyond 32 bits: true size
                      SizeCase{4 * GiB, "4 GB"},                // exactly 4 GiB is not empty
                      SizeCase{UINT64_MAX, "17179869184 GB"})); // largest size: carry through all digits

TEST(FileSizeText, UsesTheGivenDecimalSeparator)
{
    EXPECT_EQ(core::FormatFileSize(1536, ","), "1,5 KB");
    EXPECT_EQ(core::FormatFileSize(1152, ","), "1,13 KB");
    // A separator of more than one byte in UTF-8 (the Arabic decimal point).
    EXPECT_EQ(core::FormatFileSize(1536, "\u066B"), "1\u066B5 KB");
}

} // namespace
