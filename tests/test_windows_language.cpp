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

// A file read once is kept while what the path shows of it (size, times,
// attributes) stays the same; these changes keep the size, and each must
// still show at the next lookup.
enum class SameSizeChange {
    // Rewritten, its write time then set back: a second write within FAT's
    // two-second step of write times leaves the stamp as it was.
    RewrittenWithinTheWriteTimesStep,
    // Rewritten an hour after its last write, so the stamp vouched for the
    // text read.
    RewrittenLater,
    // Deleted, then written anew under its name.
    RemovedAndPutBack,
};

struct SameSizeCase {
    const char *name;
    SameSizeChange change;
    Encoding encoding;
};

void PrintTo(const SameSizeCase &row, std::ostream *out)
{
    *out << row.name;
}

class LanguageFileSameSizeChanges : public ::testing::TestWithParam<SameSizeCase> {
protected:
    static FILETIME writeTimeOf(const std::string &file)
    {
        WIN32_FILE_ATTRIBUTE_DATA facts{};
        GetFileAttributesExW(platform::win32::wideFromUtf8(file).c_str(), GetFileExInfoStandard, &facts);
        return facts.ftLastWriteTime;
    }
    static void setWriteTime(const std::string &file, const FILETIME &time)
    {
        const HANDLE handle =
            CreateFileW(platform::win32::wideFromUtf8(file).c_str(), FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
        EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time)) << GetLastError();
        CloseHandle(handle);
    }
    static FILETIME anHourAgo()
    {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
        ticks.QuadPart -= 3600ULL * 10'000'000;
        return {ticks.LowPart, ticks.HighPart};
    }

    testsupport::TempTree tree_;
};

TEST_P(LanguageFileSameSizeChanges, ShowAtTheNextLookup)
{
    const SameSizeCase &row = GetParam();
    const std::string name = "lang.ini";
    const std::string first = encoded("[Language]\r\nk=first\r\n", row.encoding);
    const std::string other = encoded("[Language]\r\nk=other\r\n", row.encoding);
    const std::string file = tree_.writeFile(name, first);
    if (row.change != SameSizeChange::RewrittenWithinTheWriteTimesStep)
        setWriteTime(file, anHourAgo());
    const FILETIME written = writeTimeOf(file);
    ASSERT_EQ(platform::readProfileString(file, "Language", "k"), "first");
    ASSERT_EQ(platform::readProfileString(file, "Language", "k"), "first");

    switch (row.change) {
    case SameSizeChange::RewrittenWithinTheWriteTimesStep:
        tree_.writeFile(name, other);
        setWriteTime(file, written);
        break;
    case SameSizeChange::RewrittenLater:
        tree_.writeFile(name, other);
        break;
    case SameSizeChange::RemovedAndPutBack:
        ASSERT_TRUE(DeleteFileW(platform::win32::wideFromUtf8(file).c_str()));
        EXPECT_EQ(platform::readProfileString(file, "Language", "k"), std::nullopt);
        tree_.writeFile(name, other);
        break;
    }

    EXPECT_EQ(platform::readProfileString(file, "Language", "k"), "other");
}

INSTANTIATE_TEST_SUITE_P(
    , LanguageFileSameSizeChanges,
    ::testing::Values(SameSizeCase{"RewrittenWithinTheWriteTimesStepUtf8",
                                   SameSizeChange::RewrittenWithinTheWriteTimesStep, Encoding::Utf8},
                      SameSizeCase{"RewrittenWithinTheWriteTimesStepUtf16",
                                   SameSizeChange::RewrittenWithinTheWriteTimesStep, Encoding::Utf16WithMark},
                      SameSizeCase{"RewrittenLaterUtf8", SameSizeChange::RewrittenLater, Encoding::Utf8},
                      SameSizeCase{"RewrittenLaterUtf16", SameSizeChange::RewrittenLater, Encoding::Utf16WithMark},
                      SameSizeCase{"RemovedAndPutBackUtf8", SameSizeChange::RemovedAndPutBack, Encoding::Utf8},
                      SameSizeCase{"RemovedAndPutBackUtf16", SameSizeChange::RemovedAndPutBack,
                                   Encoding::Utf16WithMark}),
    [](const ::testing::TestParamInfo<SameSizeCase> &row) { return std::string(row.param.name); });

TEST(LanguageFileChanges, NoFileOrAFolderGivesTheDefaults)
{
    const testsupport::TempTree tree;
    EXPECT_EQ(platform::readProfileString(tree.path("missing.ini"), "Language", "k"), std::nullopt);
    EXPECT_EQ(platform::readProfileString(tree.makeFolder("folder.ini"), "Language", "k"), std::nullopt);
    core::SetCurrentLanguageFile({});
    EXPECT_EQ(core::LanguageText("k", "default"), "default");
}

} // namespace
