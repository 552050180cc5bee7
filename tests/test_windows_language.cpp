// The text lookup on Windows: the shipped language files give the texts they give on Linux, and the lookup's rules hold
// in every encoding.

#include "support/TestSupport.h"
#include "support/WindowsTestSupport.h"

#include "core/TextLookup.h"
#include "platform/ProfileReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSourceDir = wintest::hostPath(KESTRUNE_SOURCE_DIR);

// One line of the list the Linux reader gives for the shipped files
// (tests/data/language-texts.txt): "file|key=text", or "file|key" for a key
// the file does not hold.
struct ListedText {
    std::string file;
    std::string key;
    std::optional<std::string> text;
};

std::vector<ListedText> listedTexts()
{
    std::vector<ListedText> listed;
    std::istringstream lines(wintest::readFile(kSourceDir + "\\tests\\data\\language-texts.txt"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t bar = line.find('|');
        const std::size_t equals = line.find('=', bar);
        ListedText entry{line.substr(0, bar), line.substr(bar + 1, equals - bar - 1), std::nullopt};
        if (equals != std::string::npos)
            entry.text = line.substr(equals + 1);
        listed.push_back(entry);
    }
    return listed;
}

class LanguageFiles : public ::testing::Test {
protected:
    void TearDown() override { core::SetCurrentLanguageFile({}); }
};

TEST_F(LanguageFiles, ShippedFilesGiveTheTextsTheyGiveOnLinux)
{
    const std::vector<ListedText> listed = listedTexts();
    ASSERT_GT(listed.size(), 200U);
    for (const ListedText &entry : listed) {
        SCOPED_TRACE(entry.file + " " + entry.key);
        core::SetCurrentLanguageFile(kSourceDir + "\\Langs\\" + entry.file);
        EXPECT_EQ(core::LanguageText(entry.key, "(default)"), entry.text.value_or("(default)"));
    }
}

// The files are read by the system's profile reader where it reads them
// faithfully (UTF-16 with its mark) and by the program's own decoder
// otherwise; the lookup's rules hold whichever reads the file.
enum class Encoding { Utf8, Utf8WithMark, Utf16WithMark, Windows1252 };

std::string encoded(const std::string &utf8, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return utf8;
    case Encoding::Utf8WithMark:
        return "\xEF\xBB\xBF" + utf8;
    case Encoding::Utf16WithMark: {
        const std::wstring wide = platform::win32::wideFromUtf8(utf8);
        return "\xFF\xFE" + std::string(reinterpret_cast<const char *>(wide.data()), wide.size() * 2);
    }
    case Encoding::Windows1252:
        break;
    }
    // The texts of these cases are ASCII but for "ä" (0xE4 in Windows-1252).
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        if (utf8.compare(at, 2, "\xC3\xA4") == 0) {
            bytes += '\xE4';
            ++at;
        } else {
            bytes += utf8[at];
        }
    }
    return bytes;
}

class LookupRules : public ::testing::TestWithParam<Encoding> {
protected:
    std::optional<std::string> lookUp(const std::string &text, const std::string &key)
    {
        const std::string file =
            tree_.writeFile("lang" + std::to_string(++written_) + ".ini", encoded(text, GetParam()));
        return platform::readProfileString(file, "Language", key);
    }

    testsupport::TempTree tree_;
    int written_ = 0;
};

TEST_P(LookupRules, HoldInEveryEncoding)
{
    const std::string file = "; comment\r\n[Other]\r\nk=other\r\n[language]\r\n  K = \"M\xC3\xA4nner\" \r\nk=second\r\n"
                             "Form1.btnScan.Caption=\r\n";
    EXPECT_EQ(lookUp(file, "k"), "M\xC3\xA4nner");
    // A key present with an empty value gives the empty text, not the default.
    EXPECT_EQ(lookUp(file, "Form1.btnScan.Caption"), "");
    EXPECT_EQ(lookUp(file, "missing"), std::nullopt);
    EXPECT_EQ(lookUp("[Other]\r\nk=v\r\n", "k"), std::nullopt);
}

TEST_P(LookupRules, ValuesAreCutTo2047Characters)
{
    if (GetParam() == Encoding::Windows1252)
        GTEST_SKIP() << "the same bytes as UTF-8 for an ASCII text";
    const std::string value(3000, 'x');
    EXPECT_EQ(lookUp("[Language]\r\nk=" + value + "\r\n", "k"), value.substr(0, 2047));
    // A character of two UTF-16 units that does not fit whole is left out.
    const std::string beforeEmoji(2046, 'y');
    EXPECT_EQ(lookUp("[Language]\r\nk=" + beforeEmoji + "\xF0\x9F\x98\x80z\r\n", "k"), beforeEmoji);
}

std::string encodingName(const ::testing::TestParamInfo<Encoding> &param)
{
    const char *names[] = {"Utf8", "Utf8WithMark", "Utf16WithMark", "Windows1252"};
    return names[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(, LookupRules,
                         ::testing::Values(Encoding::Utf8, Encoding::Utf8WithMark, Encoding::Utf16WithMark,
                                           Encoding::Windows1252),
                         encodingName);

TEST(LanguageFileChanges, TakeEffectAtTheNextLookup)
{
    const testsupport::TempTree tree;
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16WithMark}) {
        const std::string name = encoding == Encoding::Utf8 ? "utf8.ini" : "utf16.ini";
        const std::string file = tree.writeFile(name, encoded("[Language]\r\nk=first\r\n", encoding));
        EXPECT_EQ(platform::readProfileString(file, "Language", "k"), "first");
        tree.writeFile(name, encoded("[Language]\r\nk=second text\r\n", encoding));
        EXPECT_EQ(platform::readProfileString(file, "Language", "k"), "second text");
        DeleteFileW(platform::win32::wideFromUtf8(file).c_str());
        EXPECT_EQ(platform::readProfileString(file, "Language", "k"), std::nullopt);
    }
}

TEST(LanguageFileChanges, NoFileOrAFolderGivesTheDefaults)
{
    const testsupport::TempTree tree;
    EXPECT_EQ(platform::readProfileString(tree.path("missing.ini"), "Language", "k"), std::nullopt);
    EXPECT_EQ(platform::readProfileString(tree.makeFolder("folder.ini"), "Language", "k"), std::nullopt);
    core::SetCurrentLanguageFile({});
    EXPECT_EQ(core::LanguageText("k", "default"), "default");
}

} // namespace
