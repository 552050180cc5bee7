#include "platform/ProfileReader.h"
#include "platform/TextDecoding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::findProfileValue;

struct LookupCase {
    const char *name;
    const char *text;
    const char *key;
    std::optional<const char *> expected; // nullopt: the default is used
};

class ProfileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ProfileLookup, FollowsTheProfileReaderRules)
{
    const LookupCase &c = GetParam();
    const std::optional<QString> found =
        findProfileValue(QString::fromUtf8(c.text), QStringLiteral("Language"), QString::fromUtf8(c.key));
    if (c.expected) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, QString::fromUtf8(*c.expected));
    } else {
        EXPECT_FALSE(found.has_value()) << found.value_or(QString()).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileLookup,
    ::testing::Values(
        LookupCase{"plain", "[Language]\nsMex1=Datei\n", "sMex1", "Datei"},
        LookupCase{"empty_value_is_a_value", "[Language]\nForm1.btnScan.Caption=\n", "Form1.btnScan.Caption", ""},
        LookupCase{"key_case_ignored", "[Language]\nSMEX1=Datei\n", "sMex1", "Datei"},
        LookupCase{"section_case_ignored", "[LANGUAGE]\nsMex1=Datei\n", "sMex1", "Datei"},
        LookupCase{"blanks_dropped", "  [ Language ]  \n\t sMex1 \t=  Datei Neu  \n", "sMex1", "Datei Neu"},
        LookupCase{"quotes_dropped", "[Language]\nsMex1=\"  Datei \"\n", "sMex1", "  Datei "},
        LookupCase{"unmatched_quote_kept", "[Language]\nsMex1=\"Datei\n", "sMex1", "\"Datei"},
        LookupCase{"comment_line", "[Language]\n;sMex1=nein\nsMex1=ja\n", "sMex1", "ja"},
        LookupCase{"first_key_wins", "[Language]\nsMex1=eins\nsMex1=zwei\n", "sMex1", "eins"},
        LookupCase{"equals_in_value", "[Language]\nsMex1=a=b\n", "sMex1", "a=b"},
        LookupCase{"crlf_lines", "[Language]\r\nsMex1=Datei\r\nsMex2=Weg\r\n", "sMex2", "Weg"},
        LookupCase{"no_trailing_newline", "[Language]\nsMex1=Datei", "sMex1", "Datei"},
        LookupCase{"other_section_ignored", "[Other]\nsMex1=nein\n[Language]\nsMex2=ja\n", "sMex1", std::nullopt},
        LookupCase{"no_section_at_all", "sMex1=Datei\n", "sMex1", std::nullopt},
        LookupCase{"missing_key", "[Language]\nsMex1=Datei\n", "sMex2", std::nullopt},
        LookupCase{"empty_text", "", "sMex1", std::nullopt}),
    [](const ::testing::TestParamInfo<LookupCase> &p) { return std::string(p.param.name); });

TEST(ProfileLookup, CutsLongValuesTo2047Characters)
{
    const QString value(3000, QChar(u'a'));
    const auto found =
        findProfileValue(QStringLiteral("[Language]\nk=") + value, QStringLiteral("Language"), QStringLiteral("k"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 2047);
}

TEST(ProfileLookup, NeverCutsASurrogatePairInHalf)
{
    // 2046 letters and then emoji: the 2047th unit would be a lone high surrogate.
    const QString value = QString(2046, QChar(u'a')) + QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    const auto found =
        findProfileValue(QStringLiteral("[Language]\nk=") + value, QStringLiteral("Language"), QStringLiteral("k"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 2046);
}

struct EncodingCase {
    const char *name;
    std::string bytes;
    const char *expected; // UTF-8 of the value of key "k"
};

class ProfileEncodings : public ::testing::TestWithParam<EncodingCase> {};

std::string utf16(const std::u16string &text, bool bigEndian, bool bom = true)
{
    std::string bytes = bom ? (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST_P(ProfileEncodings, ReadsTheFileAsWindowsWould)
{
    testsupport::TempTree tree;
    const auto file = tree.writeFile("lang.ini", GetParam().bytes);
    const auto found = platform::readProfileString(file, QStringLiteral("Language"), QStringLiteral("k"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ProfileEncodings,
    ::testing::Values(EncodingCase{"utf8", "[Language]\nk=Größe\n", "Größe"},
                      EncodingCase{"utf8_bom", "\xEF\xBB\xBF[Language]\nk=Größe\n", "Größe"},
                      EncodingCase{"utf16le_bom", utf16(u"[Language]\r\nk=Размер\r\n", false), "Размер"},
                      EncodingCase{"utf16be_bom", utf16(u"[Language]\r\nk=サイズ\r\n", true), "サイズ"},
                      // Odd byte count: the last half unit is dropped.
                      EncodingCase{"utf16le_half_unit", utf16(u"[Language]\nk=ok", false) + "\x41", "ok"},
                      // 0xE4 and 0x80 are not UTF-8 here: the whole file is Windows-1252.
                      EncodingCase{"cp1252", "[Language]\nk=M\xE4nner \x80\n", "Männer €"}),
    [](const ::testing::TestParamInfo<EncodingCase> &p) { return std::string(p.param.name); });

TEST(ProfileFiles, UnreadableOrOddFilesGiveNothing)
{
    testsupport::TempTree tree;
    EXPECT_FALSE(
        platform::readProfileString(tree.path("missing.ini"), QStringLiteral("Language"), QStringLiteral("k")));
    EXPECT_FALSE(
        platform::readProfileString(tree.makeFolder("folder.ini"), QStringLiteral("Language"), QStringLiteral("k")));
    EXPECT_FALSE(
        platform::readProfileString(tree.writeFile("empty.ini", ""), QStringLiteral("Language"), QStringLiteral("k")));
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    EXPECT_FALSE(platform::readProfileString(tree.writeFile("binary.ini", binary), QStringLiteral("Language"),
                                             QStringLiteral("k")));
}

} // namespace
