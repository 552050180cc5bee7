// Tests of the profile reader: the rules of the language-file lookup, its encodings, limits and cache.

#include "platform/ProfileReader.h"
#include "support/TestSupport.h"
#include "text/ProfileText.h"
#include "text/TextDecoding.h"
#include "text/Utf16.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// A key's value in a text as both backends' readers look it up: through the
// section the text's rules give.
std::optional<std::string> findProfileValue(std::string_view text, std::string_view section, std::string_view key)
{
    return text::ProfileSection(text, section).find(key);
}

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
    const std::optional<std::string> found = findProfileValue(c.text, "Language", c.key);
    if (c.expected) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, *c.expected);
    } else {
        EXPECT_FALSE(found.has_value()) << found.value_or(std::string());
    }

    // A file with that text gives the same through the lookup that keeps it.
    const testsupport::TempTree tree;
    const auto fromFile = platform::readProfileString(tree.writeFile("lang.ini", c.text), "Language", c.key);
    EXPECT_EQ(fromFile, found);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileLookup,
    ::testing::Values(
        LookupCase{"plain", "[Language]\nsMex1=Datei\n", "sMex1", "Datei"},
        LookupCase{"empty_value_is_a_value", "[Language]\nForm1.btnScan.Caption=\n", "Form1.btnScan.Caption", ""},
        LookupCase{"key_case_ignored", "[Language]\nSMEX1=Datei\n", "sMex1", "Datei"},
        LookupCase{"key_case_ignored_beyond_ascii", "[Language]\nКЛЮЧ=Wert\n", "ключ", "Wert"},
        LookupCase{"kelvin_sign_is_a_k", "[Language]\n\u212A=Kelvin\n", "k", "Kelvin"},
        LookupCase{"first_of_keys_differing_in_case", "[Language]\nSMEX1=eins\nsmex1=zwei\n", "sMex1", "eins"},
        LookupCase{"section_case_ignored", "[LANGUAGE]\nsMex1=Datei\n", "sMex1", "Datei"},
        LookupCase{"blanks_dropped", "  [ Language ]  \n\t sMex1 \t=  Datei Neu  \n", "sMex1", "Datei Neu"},
        LookupCase{"quotes_dropped", "[Language]\nsMex1=\"  Datei \"\n", "sMex1", "  Datei "},
        LookupCase{"unmatched_quote_kept", "[Language]\nsMex1=\"Datei\n", "sMex1", "\"Datei"},
        LookupCase{"comment_line", "[Language]\n;sMex1=nein\nsMex1=ja\n", "sMex1", "ja"},
        LookupCase{"first_key_wins", "[Language]\nsMex1=eins\nsMex1=zwei\n", "sMex1", "eins"},
        LookupCase{"equals_in_value", "[Language]\nsMex1=a=b\n", "sMex1", "a=b"},
        LookupCase{"crlf_lines", "[Language]\r\nsMex1=Datei\r\nsMex2=Weg\r\n", "sMex2", "Weg"},
        LookupCase{"no_trailing_newline", "[Language]\nsMex1=Datei", "sMex1", "Datei"},
        LookupCase{"section_opened_twice", "[Language]\na=1\n[Other]\nb=0\n[language]\nb=2\n", "b", "2"},
        LookupCase{"other_section_ignored", "[Other]\nsMex1=nein\n[Language]\nsMex2=ja\n", "sMex1", std::nullopt},
        LookupCase{"no_section_at_all", "sMex1=Datei\n", "sMex1", std::nullopt},
        LookupCase{"missing_key", "[Language]\nsMex1=Datei\n", "sMex2", std::nullopt},
        LookupCase{"empty_text", "", "sMex1", std::nullopt}),
    [](const ::testing::TestParamInfo<LookupCase> &p) { return std::string(p.param.name); });

TEST(ProfileLookup, CutsLongValuesTo2047Characters)
{
    const std::string value(3000, 'a');
    const auto found = findProfileValue("[Language]\nk=" + value, "Language", "k");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 2047u);
}

TEST(ProfileLookup, NeverCutsASurrogatePairInHalf)
{
    // 2046 letters and then emoji: the 2047th unit would be a lone high surrogate.
    const std::string value = std::string(2046, 'a') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    const auto found = findProfileValue("[Language]\nk=" + value, "Language", "k");
    ASSERT_TRUE(found);
    EXPECT_EQ(text::utf16FromUtf8(*found).size(), 2046u);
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
    const auto found = platform::readProfileString(file, "Language", "k");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, GetParam().expected);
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
    EXPECT_FALSE(platform::readProfileString(tree.path("missing.ini"), "Language", "k"));
    EXPECT_FALSE(platform::readProfileString(tree.makeFolder("folder.ini"), "Language", "k"));
    EXPECT_FALSE(platform::readProfileString(tree.writeFile("empty.ini", ""), "Language", "k"));
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    EXPECT_FALSE(platform::readProfileString(tree.writeFile("binary.ini", binary), "Language", "k"));
}

// The child's side of expectNothingInAWatchedChild.
[[noreturn]] void runWatched(const std::function<std::optional<std::string>()> &lookup)
{
    ::alarm(10);
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
    const rlimit memory{limit, limit};
    ::setrlimit(RLIMIT_AS, &memory);
    std::_Exit(lookup().has_value() ? 1 : 0);
}

// Runs `lookup` in a child process that a watchdog ends after ten seconds and
// that may take no more than 1 GiB of memory beyond what it has, so that a
// lookup that blocks or reads without end fails the test instead of hanging
// it or exhausting the machine. The child exits with 0 when the lookup found
// nothing.
void expectNothingInAWatchedChild(const std::function<std::optional<std::string>()> &lookup)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runWatched(lookup), ::testing::ExitedWithCode(0), "");
}

TEST(ProfileFiles, OnlyRegularFilesUpToTheLimitAreRead)
{
    testsupport::TempTree tree;
    const std::string head = "[Language]\nk=found\n";
    const auto lookupIn = [](const platform::NativePath &file) {
        return [file] { return platform::readProfileString(file, "Language", "k"); };
    };

    // At the limit the file is read; one byte more and it is not.
    const std::string atLimit = head + std::string(platform::kProfileFileMaxSize - head.size(), ';');
    EXPECT_EQ(lookupIn(tree.writeFile("at_limit.ini", atLimit))(), "found");
    const platform::NativePath overLimit = tree.writeFile("over_limit.ini", atLimit + ";");
    expectNothingInAWatchedChild(lookupIn(overLimit));

    // A FIFO that nobody writes to would block a plain open for ever.
    const platform::NativePath fifo = tree.path("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expectNothingInAWatchedChild(lookupIn(fifo));

    // Devices are no files: /dev/zero never ends.
    expectNothingInAWatchedChild(lookupIn(tree.makeLink("zero.ini", "/dev/zero")));
}

TEST(ProfileFiles, AFileIsReadOnceUntilItIsReplacedOrEdited)
{
    testsupport::TempTree tree;
    const platform::NativePath file = tree.writeFile("lang.ini", "[Language]\nk=first\n");
    const auto lookup = [&file] { return platform::readProfileString(file, "Language", "k").value_or("(none)"); };
    struct stat written {};
    ASSERT_EQ(::stat(file.c_str(), &written), 0);
    const auto keepWrittenTime = [&file, &written] {
        const timespec times[2] = {written.st_atim, written.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };

    EXPECT_EQ(lookup(), "first");
    // Written in place with the same size and its time put back: nothing tells
    // the file changed, so the text read before is used and the file not read.
    tree.writeFile("lang.ini", "[Language]\nk=other\n");
    keepWrittenTime();
    EXPECT_EQ(lookup(), "first");

    // Anything that tells: a new time or a new size.
    tree.writeFile("lang.ini", "[Language]\nk=later\n");
    written.st_mtim.tv_sec += 1;
    keepWrittenTime();
    EXPECT_EQ(lookup(), "later");

    tree.writeFile("lang.ini", "[Language]\nk=longer\n");
    written.st_mtim.tv_sec -= 1; // the time alone would not tell
    keepWrittenTime();
    EXPECT_EQ(lookup(), "longer");

    // Another file of the same size and time renamed over it is another file.
    const platform::NativePath replacement = tree.writeFile("new.ini", "[Language]\nk=Longer\n");
    const timespec sameTimes[2] = {written.st_atim, written.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, replacement.c_str(), sameTimes, 0), 0);
    ASSERT_EQ(::rename(replacement.c_str(), file.c_str()), 0);
    EXPECT_EQ(lookup(), "Longer");
}

// The names of the key=value lines of a decoded language file, in file order,
// each once: the keys whose texts the shipped files give.
std::vector<std::string> keyNamesIn(const std::string &text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        const std::size_t first = line.find_first_not_of(" \t");
        if (equals == std::string::npos || first == equals || line[first] == ';' || line[first] == '[')
            continue;
        std::string name = line.substr(first, equals - first);
        name.erase(name.find_last_not_of(" \t") + 1);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

// Every text the language files in `folder` give, one line per file and key:
// "Deutsch.ini|Form1.btnScan.Caption=Suchen", or "file|key" for a key the
// file does not hold.
std::string languageTexts(const std::string &folder)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".ini")
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    std::string listed;
    for (const std::string &file : files) {
        std::ifstream in(folder + file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::string> keys = keyNamesIn(text::decodeTextFile(bytes));
        keys.push_back("sNoSuchKey");
        for (const std::string &key : keys) {
            const auto text = platform::readProfileString(folder + file, "Language", key);
            listed += file + "|" + key + (text ? "=" + *text : "") + "\n";
        }
    }
    return listed;
}

// The Windows program reads the same files with the system's profile reader
// where it can; its tests compare what it gives with this list. Setting
// KESTRUNE_WRITE_LANGUAGE_TEXTS writes the list afresh after the language
// files changed.
TEST(ProfileFiles, ShippedLanguageFilesGiveTheListedTexts)
{
    const std::string listPath = KESTRUNE_SOURCE_DIR "/tests/data/language-texts.txt";
    const std::string texts = languageTexts(KESTRUNE_SOURCE_DIR "/Langs/");
    if (std::getenv("KESTRUNE_WRITE_LANGUAGE_TEXTS") != nullptr)
        std::ofstream(listPath, std::ios::binary | std::ios::trunc) << texts;
    std::ifstream in(listPath, std::ios::binary);
    const std::string listed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(texts, listed);
    // Every shipped file gives its own texts: the list is no list of defaults.
    EXPECT_NE(listed.find("Deutsch.ini|Form1.btnDelete.Caption=Löschen\n"), std::string::npos);
    EXPECT_NE(listed.find("Русский.ini|Form1.btnDelete.Caption=Удалить\n"), std::string::npos);
}

} // namespace
