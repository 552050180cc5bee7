// Tests of the UTF-8 / UTF-16 codec and of the case folding used to compare names.

#include "text/Utf16.h"

#include <gtest/gtest.h>

namespace {

// One text in both encodings; utf8 and utf16 must be exact counterparts, since each is the
// expected result of converting the other. gtest takes name as the test's suffix, so it must be
// unique in the table and hold only letters, digits or underscores.
struct RoundTrip {
    const char *name;
    std::string utf8;
    std::u16string utf16;
};

class Utf16RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Utf16RoundTrip, ConvertsBothWays)
{
    EXPECT_EQ(text::utf16FromUtf8(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(text::utf8FromUtf16(GetParam().utf16), GetParam().utf8);
    EXPECT_TRUE(text::isValidUtf8(GetParam().utf8));
    EXPECT_TRUE(text::isWellFormedUtf16(GetParam().utf16));
    // This proves only that the two functions agree on a byte order; which order true stands for
    // is pinned by AnOddLastByteIsDropped.
    for (const bool little : {true, false})
        EXPECT_EQ(text::utf16FromBytes(text::bytesFromUtf16(GetParam().utf16, little), little), GetParam().utf16);
}

// SurrogatePair leaves the 16-bit range: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D
// give 0xD83D and lower ten bits 0x200 give 0xDE00.
INSTANTIATE_TEST_SUITE_P(, Utf16RoundTrip,
                         ::testing::Values(RoundTrip{"Empty", "", u""}, RoundTrip{"Ascii", "Scan", u"Scan"},
                                           RoundTrip{"TwoBytes", "\xC3\xA4", u"\u00E4"},
                                           RoundTrip{"ThreeBytes", "\xD0\xA1\xE2\x82\xAC", u"\u0421\u20AC"},
                                           RoundTrip{"SurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"}),
                         [](const ::testing::TestParamInfo<RoundTrip> &param) { return param.param.name; });

// Checked in one direction only, because a replacement mark no longer tells which byte it stood
// for.
struct Damaged {
    const char *name;
    std::string utf8;
    std::u16string utf16;
};

class Utf8Damaged : public ::testing::TestWithParam<Damaged> {};

TEST_P(Utf8Damaged, EachBadByteBecomesOneReplacementMark)
{
    EXPECT_FALSE(text::isValidUtf8(GetParam().utf8));
    EXPECT_EQ(text::utf16FromUtf8(GetParam().utf8), GetParam().utf16);
}

// In Latin1, E4 announces a three-byte sequence, but z cannot continue it, so only E4 is marked
// and z survives. C0 AF would decode to 0x2F, a slash, which must be refused in this longer form.
// CutShort expects two marks, not one for the whole broken sequence.
INSTANTIATE_TEST_SUITE_P(, Utf8Damaged,
                         ::testing::Values(Damaged{"Latin1", "a\xE4z", u"a\uFFFDz"},
                                           Damaged{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                                           Damaged{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                                           Damaged{"CutShort", "\xE2\x82", u"\uFFFD\uFFFD"}),
                         [](const ::testing::TestParamInfo<Damaged> &param) { return param.param.name; });

TEST(Utf16, AnUnpairedSurrogateIsNotWellFormedAndBecomesOneMark)
{
    const std::u16string lone = u"a" + std::u16string(1, char16_t(0xD800)) + u"b";
    EXPECT_FALSE(text::isWellFormedUtf16(lone));
    // The literal is split because b is a hex digit and would otherwise be read as part of \xBD.
    EXPECT_EQ(text::utf8FromUtf16(lone), "a\xEF\xBF\xBD"
                                         "b");
}

// Windows names: a surrogate without its partner is kept as its own three
// bytes and comes back as itself; bytes that are not UTF-8 still become one
// mark each.
struct Wtf8Case {
    const char *name;
    std::string wtf8;
    std::u16string utf16;
    // False where utf16 holds replacement marks: they encode as EF BF BD, not as the original
    // bytes.
    bool roundTrips;
};

class Wtf8 : public ::testing::TestWithParam<Wtf8Case> {};

TEST_P(Wtf8, KeepsLoneSurrogatesAndMarksBadBytes)
{
    EXPECT_EQ(text::utf16FromWtf8(GetParam().wtf8), GetParam().utf16);
    if (GetParam().roundTrips) {
        EXPECT_EQ(text::wtf8FromUtf16(GetParam().utf16), GetParam().wtf8);
    }
}

// ED A0 80 carries the bits 0xD, 0x20 and 0x00, which join to 0xD800; with B0 in the middle they
// give 0xDC00. A complete pair must still use the ordinary four-byte form.
INSTANTIATE_TEST_SUITE_P(, Wtf8,
                         ::testing::Values(Wtf8Case{"LoneHigh",
                                                    "a\xED\xA0\x80"
                                                    "b",
                                                    u"a" + std::u16string(1, char16_t(0xD800)) + u"b", true},
                                           Wtf8Case{"LoneLowAtEnd", "a\xED\xB0\x80",
                                                    u"a" + std::u16string(1, char16_t(0xDC00)), true},
                                           Wtf8Case{"Pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
                                           Wtf8Case{"Latin1", "a\xE4z", u"a\uFFFDz", false},
                                           Wtf8Case{"CutShort", "\xED\xA0", u"\uFFFD\uFFFD", false}),
                         [](const ::testing::TestParamInfo<Wtf8Case> &param) { return param.param.name; });

TEST(Utf16, AnOddLastByteIsDropped)
{
    // The length is given because the string would otherwise end at the zero byte. 41 00 makes one
    // little-endian unit, and 42 has no partner.
    EXPECT_EQ(text::utf16FromBytes(std::string("A\0B", 3), true), u"A");
}

TEST(CaseFolding, FormsThatDifferOnlyInCaseFoldAlike)
{
    EXPECT_EQ(text::foldedUtf8("Form1.BtnScan"), text::foldedUtf8("FORM1.btnscan"));
    EXPECT_EQ(text::foldedUtf8("\xC3\x84RGER"), text::foldedUtf8("\xC3\xA4rger")); // Ä, ä
    EXPECT_EQ(text::foldCase(U'\u212A'), text::foldCase(U'k'));                    // Kelvin sign
    // The lead byte can change as well, D0 A1 to D1 81, so folding has to work on code points, not
    // on single bytes.
    EXPECT_EQ(text::foldedUtf8("\xD0\xA1\xD0\x9A\xD0\x90\xD0\x9D"),
              text::foldedUtf8("\xD1\x81\xD0\xBA\xD0\xB0\xD0\xBD")); // СКАН, скан
    // Were both bytes turned into the same replacement mark before folding, two different names
    // would compare equal.
    EXPECT_NE(text::foldedUtf8("a\xE4"), text::foldedUtf8("a\xC4")); // invalid bytes stay apart
}

} // namespace
