// The registry functions and the .reg file that holds them on Linux: types,
// the file format, damaged and unusable stores, failed writes and two
// programs writing at once.

#include "core/uRegistryFunctions.h"
#include "platform/RegistryStore.h"
#include "support/ChildProgram.h"
#include "support/SettingsValues.h"
#include "support/StoreGuard.h"
#include "support/TestSupport.h"
#include "text/RegistryText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using core::HKEY_CURRENT_USER;
using testsupport::FileSizeLimit;
using testsupport::settings::errorText;
using testsupport::settings::exists;
using testsupport::settings::readBool;
using testsupport::settings::readString;
using testsupport::settings::writeBool;
using testsupport::settings::writeString;

const std::string kKey = core::sRegKey;
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kKeyLine = "[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\n";

// When the two-writers test starts this program as one of its writers, it
// writes its share of values and ends before the test framework starts.
// KESTRUNE_TEST_WRITER holds the prefix of the value names; odd numbers are
// written as Booleans, even ones as texts.
constexpr int kValuesPerWriter = 150;

const bool runAsWriter = [] {
    const char *prefix = std::getenv("KESTRUNE_TEST_WRITER");
    if (prefix == nullptr)
        return false;
    bool written = true;
    for (int i = 0; i < kValuesPerWriter; ++i) {
        const std::string name = prefix + std::to_string(i);
        const auto result = i % 2 != 0 ? core::RegWriteBool(HKEY_CURRENT_USER, kKey, name, true)
                                       : core::RegWriteString(HKEY_CURRENT_USER, kKey, name, name);
        written = written && !result.error;
    }
    std::_Exit(written ? EXIT_SUCCESS : EXIT_FAILURE);
}();

// Each test gets a configuration folder of its own.
class RegistryStore : public ::testing::Test {
protected:
    std::string storePath() const { return tree_.path("config/Norvasel/Kestrune.reg"); }
    void writeStore(const std::string &bytes) const { tree_.writeFile("config/Norvasel/Kestrune.reg", bytes); }
    std::string readStore(const std::string &suffix = {}) const
    {
        return tree_.readFile("config/Norvasel/Kestrune.reg" + suffix);
    }
    // Our key holding the given value lines.
    void writeValues(const std::string &lines) const { writeStore(kHeader + kKeyLine + lines); }
    std::vector<std::string> storeFolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(tree_.path("config/Norvasel")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempTree tree_;
    const testsupport::StoreGuard storeGuard_{tree_.path("config")};
};

using testsupport::OtherProgramHoldingTheStore;

using testsupport::Watchdog;

mode_t permissionsOf(const std::string &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(RegistryStore, FirstOpeningCreatesTheEmptyKeyPrivately)
{
    EXPECT_FALSE(exists("CheckBox1"));

    EXPECT_EQ(readStore(), kHeader + kKeyLine + "\n");
    EXPECT_EQ(permissionsOf(tree_.path("config")), 0700u);
    EXPECT_EQ(permissionsOf(tree_.path("config/Norvasel")), 0700u);
    EXPECT_EQ(permissionsOf(storePath()), 0600u);
}

TEST_F(RegistryStore, WrittenValuesReadBack)
{
    const std::string texts[] = {
        "", "English", "C:\\Temp\\ \"quoted\" \\\\server", "Русский 日本語 \U0001F600", "two\r\nlines\tand a tab",
    };
    for (const std::string &text : texts) {
        writeString("cbLang", text);
        EXPECT_EQ(readString("cbLang"), text);
    }
    for (const bool value : {true, false}) {
        writeBool("CheckBox1", value);
        EXPECT_EQ(readBool("CheckBox1"), value);
    }
    // Names are found without regard to case, and the stored spelling stays.
    writeBool("checkbox1", true);
    EXPECT_TRUE(readBool("CHECKBOX1"));
    EXPECT_EQ(readStore(), kHeader + kKeyLine +
                               "\"cbLang\"=hex(1):74,00,77,00,6f,00,0d,00,0a,00,6c,00,69,00,6e,00,65,00,73,00,09,\\\n"
                               "  00,61,00,6e,00,64,00,20,00,61,00,20,00,74,00,61,00,62,00,00,00\n"
                               "\"CheckBox1\"=dword:00000001\n\n");
}

TEST_F(RegistryStore, EmbeddedZeroEndsTheText)
{
    writeString("cbLang", std::string("Deutsch\0junk", 12));
    EXPECT_EQ(readString("cbLang"), "Deutsch");

    writeValues("\"cbLang\"=hex(1):45,00,6e,00,00,00,47,00,00,00\n");
    EXPECT_EQ(readString("cbLang"), "En");
}

// What each stored form gives when read as a Boolean: a read of a 4-byte
// REG_DWORD. Longer data does not fit the read; data that fits must be a
// REG_DWORD.
TEST_F(RegistryStore, BooleansByStoredTypeAndSize)
{
    struct Case {
        std::string line;
        std::optional<bool> value; // nullopt: the read reports an error
        std::string error;
    };
    const Case cases[] = {
        {"dword:00000005", true, {}},
        {"DWORD:0", false, {}},
        {"hex(4):00,00,00,01", true, {}},
        {"\"a\"", std::nullopt, "Invalid data type for 'CheckBox1'"},           // REG_SZ, 4 bytes
        {"hex:01,00,00,00", std::nullopt, "Invalid data type for 'CheckBox1'"}, // REG_BINARY, 4 bytes
        {"hex(5):00,00,00,01", std::nullopt, "Invalid data type for 'CheckBox1'"},
        {"\"ab\"", std::nullopt, "Failed to get data for 'CheckBox1'"}, // REG_SZ, 6 bytes
        {"hex(b):01,00,00,00,00,00,00,00", std::nullopt, "Failed to get data for 'CheckBox1'"},
        {"hex(4):01,00", std::nullopt, "Failed to get data for 'CheckBox1'"}, // too short for a number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        writeValues("\"CheckBox1\"=" + c.line + "\n");
        ASSERT_TRUE(exists("CheckBox1"));
        const auto read = core::RegReadBool(HKEY_CURRENT_USER, kKey, "CheckBox1");
        EXPECT_EQ(errorText(read.error).value_or(""), c.error);
        if (c.value) {
            EXPECT_EQ(read.value, *c.value);
        }
    }
}

TEST_F(RegistryStore, TextsByStoredType)
{
    struct Case {
        std::string line;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"\"English\"", "English", {}},
        {"hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00", "%HOME%", {}}, // REG_EXPAND_SZ
        {"hex(1):41,00,42,00", "AB", {}},                                   // no terminating zero
        {"hex(1):41,00,42", "A", {}},                                       // odd size
        {"hex:", "", {}},                                                   // no data at all
        {"dword:00000001", "", "Invalid data type for 'cbLang'"},
        {"hex(7):41,00,00,00,00,00", "", "Invalid data type for 'cbLang'"}, // REG_MULTI_SZ
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        writeValues("\"cbLang\"=" + c.line + "\n");
        const auto read = core::RegReadString(HKEY_CURRENT_USER, kKey, "cbLang");
        EXPECT_EQ(errorText(read.error).value_or(""), c.error);
        EXPECT_EQ(read.value, c.text);
    }
    EXPECT_EQ(readString("LastUpdateCheck"), "");
}

std::string utf16le(const std::string &ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// Every type the format can carry, and other keys, survive a rewrite of the
// store byte for byte, whether regedit wrote the file (UTF-16, CRLF) or a
// text editor did.
TEST_F(RegistryStore, EveryTypeSurvivesARewrite)
{
    const std::string keyBody =
        "@=\"default value\"\r\n"
        "\"CheckBox2\"=dword:00000000\r\n"
        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"Binary\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,\\\r\n"
        "  1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,30,31,32,33\r\n"
        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"
        "\"None\"=hex(0):\r\n"
        "\"Odd\"=hex(ffff0000):ff\r\n"
        "\"ShortDword\"=hex(4):01,02\r\n"
        "\"Unterminated\"=hex(1):41,00\r\n"
        "\"LoneSurrogate\"=hex(1):00,d8,00,00\r\n"
        "\"Path \\\"x\\\"\"=\"C:\\\\Program Files\\\\\"\r\n";
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Keep\"=\"me\"\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\r\n" +
                             keyBody + "\r\n[HKEY_LOCAL_MACHINE\\Software\\Norvasel]\r\n\"x\"=dword:00000002\r\n";

    for (const std::string &bytes : {text, utf16le(text)}) {
        writeStore(bytes);
        const auto before = registry::parseRegistryFile(bytes);
        ASSERT_TRUE(before);
        ASSERT_EQ(before->keys.size(), 3u);
        ASSERT_EQ(before->keys[1].values.size(), 12u);

        writeBool("CheckBox1", true);

        auto expected = *before;
        expected.keys[1].values.push_back({"CheckBox1", registry::kRegDword, std::string("\1\0\0\0", 4)});
        EXPECT_EQ(registry::parseRegistryFile(readStore()), expected);
    }
}

TEST_F(RegistryStore, ParserAcceptsWhatRegeditAndEditorsWrite)
{
    const std::string value = "\"CheckBox1\"=dword:00000001";
    const std::string accepted[] = {
        kHeader + kKeyLine + value,                                               // no line end at the end
        "\xEF\xBB\xBF" + kHeader + kKeyLine + value + "\n",                       // UTF-8 mark
        "; settings\n\n" + kHeader + "; comment\n" + kKeyLine + "\n" + value,     // comments, blank lines
        kHeader + "  " + kKeyLine + "  \"CheckBox1\" = dword:1   \n",             // blanks around parts
        kHeader + kKeyLine + "\"CheckBox1\"=hex(4):01,\\\n   00,\\\n00,00\n",     // continued hex list
        kHeader + kKeyLine + "\"CheckBox1\"=dword:0\n" + kKeyLine + value + "\n", // one key twice, later wins
        kHeader + "[hkey_current_user\\software\\NORVASEL\\kestrune]\n" + value,  // key case
    };
    for (const std::string &bytes : accepted) {
        SCOPED_TRACE(bytes);
        writeStore(bytes);
        EXPECT_TRUE(readBool("CheckBox1"));
        EXPECT_EQ(readStore(), bytes) << "a reader must not rewrite a store that holds the key";
    }

    const auto empty = registry::parseRegistryFile("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->keys.empty());
}

// A damaged store shows no values and stays as it is until the first write,
// which keeps it aside (never over an older one) and starts a fresh store.
TEST_F(RegistryStore, DamagedStoreIsKeptAsideAtTheFirstWrite)
{
    const std::string damaged[] = {
        kHeader + kKeyLine + "\"CheckBox1\"=dword:00000001\n\"cbLang\"=\"Engl",
        std::string("\0\0\0\0garbage", 11),
    };
    for (std::size_t i = 0; i < std::size(damaged); ++i) {
        writeStore(damaged[i]);
        EXPECT_FALSE(exists("CheckBox1"));
        EXPECT_FALSE(readBool("CheckBox1"));
        EXPECT_EQ(readString("cbLang"), "");
        EXPECT_EQ(readStore(), damaged[i]);

        writeString("cbLang", "Polski");
        EXPECT_EQ(readStore(), kHeader + kKeyLine + "\"cbLang\"=\"Polski\"\n\n");
        EXPECT_EQ(permissionsOf(storePath()), 0600u);
    }
    EXPECT_EQ(readStore(".bad"), damaged[0]);
    EXPECT_EQ(readStore(".bad.1"), damaged[1]);
}

// A store that cannot be opened with full access: the readers give their
// defaults, the writers do nothing, and nothing is reported or created.
TEST_F(RegistryStore, UnusableStoreGivesDefaultsSilently)
{
    struct Case {
        const char *what;
        std::function<void(const testsupport::TempTree &)> arrange;
    };
    const Case cases[] = {
        {"a file where the configuration folder belongs",
         [](const testsupport::TempTree &tree) { tree.writeFile("config", "x"); }},
        {"a file where the store's folder belongs",
         [](const testsupport::TempTree &tree) { tree.writeFile("config/Norvasel", "x"); }},
        {"a folder where the store belongs",
         [](const testsupport::TempTree &tree) { tree.makeFolder("config/Norvasel/Kestrune.reg"); }},
        {"a link to itself where the lock file belongs",
         [](const testsupport::TempTree &tree) {
             tree.makeLink("config/Norvasel/Kestrune.reg.lock", "Kestrune.reg.lock");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempTree tree;
        c.arrange(tree);
        ::setenv("XDG_CONFIG_HOME", tree.path("config").c_str(), 1);

        writeBool("CheckBox1", true);
        writeString("cbLang", "Polski");
        EXPECT_FALSE(exists("CheckBox1"));
        EXPECT_FALSE(readBool("CheckBox1"));
        EXPECT_EQ(readString("cbLang"), "");
        EXPECT_FALSE(platform::fileExists(tree.path("config/Norvasel/Kestrune.reg")));
    }
}

TEST_F(RegistryStore, FailedWriteIsReportedAndLeavesTheOldStoreWhole)
{
    writeString("cbLang", "Italiano");
    const std::string before = readStore();
    {
        const FileSizeLimit limit(16);
        const auto written = core::RegWriteString(HKEY_CURRENT_USER, kKey, "LastUpdateCheck", "01/02/2024 10:11:12");
        EXPECT_EQ(errorText(written.error), "Failed to set data for 'LastUpdateCheck'");
        ASSERT_TRUE(written.error);
        EXPECT_EQ(written.error->error, EFBIG) << "the system's reason comes with it";
    }
    EXPECT_EQ(readStore(), before);
    EXPECT_EQ(storeFolderEntries(), (std::vector<std::string>{"Kestrune.reg", "Kestrune.reg.lock"}))
        << "no temporary file is left behind";
}

std::optional<std::string> linkText(const std::string &path)
{
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0)
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// A store kept elsewhere (with other dotfiles) and linked into place is read
// and written through the link: the file it leads to is replaced, and the
// link stays as the user made it. A link to a file not yet there creates it.
TEST_F(RegistryStore, StoreThatIsALinkStaysALink)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links; // name in the test folder, link text
        bool targetExists;
    };
    const std::string target = tree_.path("dotfiles/Kestrune.reg");
    const Case cases[] = {
        {"absolute link", {{"config/Norvasel/Kestrune.reg", target}}, true},
        {"relative link", {{"config/Norvasel/Kestrune.reg", "../../dotfiles/Kestrune.reg"}}, true},
        {"chain of links",
         {{"config/Norvasel/Kestrune.reg", "chained.reg"},
          {"config/Norvasel/chained.reg", "../../dotfiles/Kestrune.reg"}},
         true},
        {"link to a file not yet made", {{"config/Norvasel/Kestrune.reg", target}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tree_.path("config"));
        std::filesystem::remove_all(tree_.path("dotfiles"));
        tree_.makeFolder("dotfiles");
        if (c.targetExists)
            tree_.writeFile("dotfiles/Kestrune.reg", kHeader + kKeyLine + "\"CheckBox1\"=dword:00000001\n");
        for (const auto &[name, text] : c.links)
            tree_.makeLink(name, text);

        EXPECT_EQ(readBool("CheckBox1"), c.targetExists);
        writeString("cbLang", "Polski");

        for (const auto &[name, text] : c.links)
            EXPECT_EQ(linkText(tree_.path(name)), text) << name;
        EXPECT_EQ(tree_.readFile("dotfiles/Kestrune.reg"),
                  kHeader + kKeyLine + (c.targetExists ? "\"CheckBox1\"=dword:00000001\n" : "") +
                      "\"cbLang\"=\"Polski\"\n\n");
        EXPECT_EQ(permissionsOf(target), 0600u);
        EXPECT_EQ(testsupport::folderNames(tree_.path("dotfiles")), std::vector<std::string>{"Kestrune.reg"})
            << "no temporary file is left behind";
    }
}

// Runs `body` in a child process as the unprivileged user "nobody" and gives
// its exit code, or nullopt when the child could not become that user.
std::optional<int> exitCodeAsNobody(const std::function<int()> &body)
{
    constexpr uid_t kNobody = 65534;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            std::_Exit(125);
        std::_Exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 125)
        return std::nullopt;
    return WEXITSTATUS(status);
}

// Where the linked file's folder may not be written, a write fails as any
// failed write does, and both the link and the file stay as they were.
TEST_F(RegistryStore, LinkedStoreInAFolderThatCannotBeWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the test folder to another user";
    const std::string stored = kHeader + kKeyLine + "\"CheckBox1\"=dword:00000001\n";
    const std::string target = tree_.writeFile("dotfiles/Kestrune.reg", stored);
    tree_.makeLink("config/Norvasel/Kestrune.reg", target);
    // Everything belongs to "nobody" but the folder that holds the linked file.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(tree_.root()))
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    ASSERT_EQ(::chown(tree_.root().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(tree_.path("dotfiles").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(tree_.path("dotfiles").c_str(), 0755), 0);

    enum : int { ReadThrough = 1, WriteFailed = 2 };
    const auto result = exitCodeAsNobody([] {
        int outcome = 0;
        if (core::RegReadBool(HKEY_CURRENT_USER, kKey, "CheckBox1").value)
            outcome |= ReadThrough;
        if (errorText(core::RegWriteBool(HKEY_CURRENT_USER, kKey, "CheckBox2", true).error) ==
            "Failed to set data for 'CheckBox2'")
            outcome |= WriteFailed;
        return outcome;
    });
    if (!result)
        GTEST_SKIP() << "could not run a process as the user nobody";
    EXPECT_EQ(*result, ReadThrough | WriteFailed);
    EXPECT_EQ(tree_.readFile("dotfiles/Kestrune.reg"), stored);
    EXPECT_EQ(linkText(storePath()), target);
    EXPECT_EQ(testsupport::folderNames(tree_.path("dotfiles")), std::vector<std::string>{"Kestrune.reg"});
}

// While another program holds the store, each call gives its default after a
// short wait and says who holds it. Nothing is written before a read has got
// the store again: the value to write may rest on a default read in place of
// the stored one.
TEST_F(RegistryStore, StoreHeldByAnotherProgram)
{
    const Watchdog watchdog;
    core::RegSetLockWaitsForTesting(std::chrono::milliseconds(100), std::chrono::milliseconds(10));
    writeValues("\"CheckBox1\"=dword:00000001\n\"cbLang\"=\"Polski\"\n");
    const std::string stored = readStore();
    OtherProgramHoldingTheStore other(storePath() + ".lock");
    ASSERT_TRUE(other.holding());

    using core::HKEY_CURRENT_USER;
    using core::sRegKey;
    const auto expectHeldByOther = [&other](const auto &call) {
        EXPECT_EQ(errorText(call.error), std::nullopt);
        ASSERT_TRUE(call.busy);
        EXPECT_EQ(call.busy->error, EWOULDBLOCK);
        EXPECT_EQ(call.busy->holderPid, other.pid());
    };
    const auto present = core::RegValueExists(HKEY_CURRENT_USER, sRegKey, "CheckBox1");
    EXPECT_FALSE(present.value);
    expectHeldByOther(present);
    const auto boolean = core::RegReadBool(HKEY_CURRENT_USER, sRegKey, "CheckBox1");
    EXPECT_FALSE(boolean.value);
    expectHeldByOther(boolean);
    const auto text = core::RegReadString(HKEY_CURRENT_USER, sRegKey, "cbLang");
    EXPECT_EQ(text.value, "");
    expectHeldByOther(text);
    expectHeldByOther(core::RegWriteString(HKEY_CURRENT_USER, sRegKey, "cbLang", "English"));

    other.release();
    EXPECT_TRUE(core::RegWriteString(HKEY_CURRENT_USER, sRegKey, "cbLang", "English").busy) << "no write before a read";
    EXPECT_EQ(readStore(), stored);

    const auto readAgain = core::RegReadBool(HKEY_CURRENT_USER, sRegKey, "CheckBox1");
    EXPECT_TRUE(readAgain.value);
    EXPECT_FALSE(readAgain.busy);
    EXPECT_FALSE(core::RegWriteString(HKEY_CURRENT_USER, sRegKey, "cbLang", "English").busy);
    EXPECT_EQ(readStore(), kHeader + kKeyLine + "\"CheckBox1\"=dword:00000001\n\"cbLang\"=\"English\"\n\n");
}

TEST_F(RegistryStore, StoreLocation)
{
    struct Case {
        const char *configHome; // nullptr: unset
        std::string expected;   // relative to the test folder
    };
    const Case cases[] = {
        {"ABSOLUTE", "xdg/Norvasel/Kestrune.reg"},
        {nullptr, "home/.config/Norvasel/Kestrune.reg"},
        {"", "home/.config/Norvasel/Kestrune.reg"},
        {"relative/config", "home/.config/Norvasel/Kestrune.reg"},
    };
    const char *home = std::getenv("HOME");
    const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
    ::setenv("HOME", tree_.path("home").c_str(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configHome ? c.configHome : "unset");
        if (c.configHome == nullptr)
            ::unsetenv("XDG_CONFIG_HOME");
        else if (std::string(c.configHome) == "ABSOLUTE")
            ::setenv("XDG_CONFIG_HOME", tree_.path("xdg").c_str(), 1);
        else
            ::setenv("XDG_CONFIG_HOME", c.configHome, 1);
        EXPECT_EQ(platform::registryStorePath(), tree_.path(c.expected));
    }
    if (savedHome)
        ::setenv("HOME", savedHome->c_str(), 1);
    else
        ::unsetenv("HOME");
}

// Two running copies of the program each write many values at once; the
// lock and the fresh read under it keep every one of them.
TEST_F(RegistryStore, TwoWritersAtOnceLoseNothing)
{
    const std::string thisProgram = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::unique_ptr<testsupport::ChildProgram>> writers;
    for (const char *prefix : {"A", "B"}) {
        testsupport::ChildLaunch launch;
        launch.environment = {{"KESTRUNE_TEST_WRITER", prefix}, {"XDG_CONFIG_HOME", tree_.path("config")}};
        writers.push_back(std::make_unique<testsupport::ChildProgram>(thisProgram, launch));
    }
    for (const auto &writer : writers) {
        const testsupport::ChildResult result = writer->finish();
        EXPECT_EQ(result.status, 0) << result.err;
    }

    const auto document = registry::parseRegistryFile(readStore());
    ASSERT_TRUE(document);
    ASSERT_EQ(document->keys.size(), 1u);
    EXPECT_EQ(document->keys[0].values.size(), 2u * kValuesPerWriter);
    for (const char *prefix : {"A", "B"}) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            const std::string name = prefix + std::to_string(i);
            if (i % 2 != 0)
                EXPECT_TRUE(readBool(name)) << name;
            else
                EXPECT_EQ(readString(name), name);
        }
    }
}

} // namespace
