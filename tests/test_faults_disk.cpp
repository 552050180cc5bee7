// Faults that a real disk gives, injected while the program works: a full
// disk, a crash in the middle of a settings write, writes and renames that
// fail half-way through a wipe, and a language file replaced while it is
// being read. Each must end with a clear result and lose nothing that should
// be kept.

#include "core/FileWipe.h"
#include "platform/FileOps.h"
#include "support/TestSupport.h"
#include "support/WipeAt.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include "core/TextLookup.h"
#include "platform/RegistryStore.h"
#include "support/ChildProgram.h"
#include "support/SettingsValues.h"
#include "support/StoreGuard.h"
#include "text/RegistryText.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using testsupport::TempTree;

namespace {

using testsupport::folderNames;
using testsupport::SnapshotDetail;
using testsupport::snapshotTree;

#if !defined(_WIN32)
using testsupport::StoreGuard;
using testsupport::settings::errorText;
using testsupport::settings::exists;
using testsupport::settings::readBool;
using testsupport::settings::readString;
using testsupport::settings::writeBool;
using testsupport::settings::writeString;

// --- a settings write that crashes part-way --------------------------------

// When a crash test starts this program as its writer, the writer stores one
// value and is killed at the step named in KESTRUNE_TEST_CRASH_AT, before the
// test framework starts. Surviving the write is a failure of its own.
const bool runAsCrashingWriter = [] {
    const char *step = std::getenv("KESTRUNE_TEST_CRASH_AT");
    if (step == nullptr)
        return false;
    const auto crashAt =
        std::string(step) == "renamed" ? platform::StoreWriteStep::Renamed : platform::StoreWriteStep::TemporaryWritten;
    platform::observeStoreWritesForTesting([crashAt](platform::StoreWriteStep reached) {
        if (reached == crashAt)
            ::kill(::getpid(), SIGKILL);
    });
    core::RegWriteString(core::HKEY_CURRENT_USER, core::sRegKey, "cbLang", "Polski");
    std::_Exit(EXIT_SUCCESS);
}();

class StoreCrash : public ::testing::TestWithParam<const char *> {};

TEST_P(StoreCrash, LeavesTheOldOrTheNewStoreWholeAndTheLockFree)
{
    const TempTree tree;
    const StoreGuard home(tree.path("config"));
    const std::string storeFile = "config/Norvasel/Kestrune.reg";
    writeString("cbLang", "Deutsch");
    writeBool("CheckBox1", true);
    writeString("LastUpdateCheck", "01/02/2024 10:11:12");
    const std::string before = tree.readFile(storeFile);

    testsupport::ChildLaunch launch;
    launch.environment = {{"KESTRUNE_TEST_CRASH_AT", GetParam()}, {"XDG_CONFIG_HOME", tree.path("config")}};
    const testsupport::ChildResult writer =
        testsupport::runChild(std::filesystem::read_symlink("/proc/self/exe").string(), launch);
    ASSERT_EQ(writer.status, 128 + SIGKILL) << "the writer was not stopped at its step: " << writer.err;

    const bool renamed = std::string(GetParam()) == "renamed";
    if (!renamed) {
        EXPECT_EQ(tree.readFile(storeFile), before) << "the old store is untouched byte for byte";
    }
    ASSERT_TRUE(registry::parseRegistryFile(tree.readFile(storeFile)).has_value());
    EXPECT_EQ(readString("cbLang"), renamed ? "Polski" : "Deutsch");
    EXPECT_TRUE(readBool("CheckBox1"));
    EXPECT_EQ(readString("LastUpdateCheck"), "01/02/2024 10:11:12");

    // The dead writer's lock went with it: the next write goes through.
    writeBool("CheckBox2", true);
    EXPECT_TRUE(readBool("CheckBox2"));
}

INSTANTIATE_TEST_SUITE_P(Steps, StoreCrash, ::testing::Values("temporary", "renamed"));

// Store files that parsed once but could not be written back as they were
// read: the file is kept aside at the first write, the name never written.
// (A value name with a lone surrogate comes only through the Qt front end's
// UTF-16 names; test_registry_calls has it.)
TEST(StoreText, UnpairedSurrogatesAreNeverRewrittenAsSomethingElse)
{
    const TempTree tree;
    const StoreGuard home(tree.path("config"));
    // A regedit export (UTF-16LE) whose key path holds a lone surrogate.
    std::string exported = "\xFF\xFE";
    for (const char16_t unit : std::u16string(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                              u"[HKEY_CURRENT_USER\\Software\\Norvasel\\Kes\xDBDBtrune]\r\n"
                                              u"\"cbLang\"=\"Deutsch\"\r\n")) {
        exported += static_cast<char>(unit & 0xFF);
        exported += static_cast<char>(unit >> 8);
    }
    EXPECT_FALSE(registry::parseRegistryFile(exported).has_value());
    tree.writeFile("config/Norvasel/Kestrune.reg", exported);

    writeBool("CheckBox1", true);
    EXPECT_EQ(tree.readFile("config/Norvasel/Kestrune.reg.bad"), exported);
    EXPECT_TRUE(readBool("CheckBox1"));
}

// --- a full disk, for real ------------------------------------------------------

// A tmpfs of a few pages mounted on a folder while the object lives, where
// this process may mount (root, or a user namespace it was started in).
class SmallFilesystem {
public:
    explicit SmallFilesystem(platform::NativePath folder, const std::string &size = "64k")
        : folder_(std::move(folder))
    {
        ::mkdir(folder_.c_str(), 0700);
        const std::string options = "size=" + size + ",mode=0700";
        mounted_ = ::mount("kestrune-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallFilesystem()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;

    bool mounted() const { return mounted_; }

    // Writes a file until the filesystem has no room left.
    void fill() const
    {
        const platform::NativePath filler = folder_ + "/filler";
        const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC);
    }
    void makeRoom() const { ::unlink((folder_ + "/filler").c_str()); }

private:
    platform::NativePath folder_;
    bool mounted_ = false;
};

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk_.mounted())
            GTEST_SKIP() << "no permission to mount a small filesystem here";
    }
    void TearDown() override { platform::observeFileEventsForTesting({}); }

    TempTree tree_;
    SmallFilesystem disk_{tree_.path("disk")};
};

TEST_F(FullDisk, SettingsWriteFailsLoudlyAndTheOldStoreStaysWhole)
{
    const StoreGuard home(tree_.path("disk/config"));
    writeString("cbLang", "Italiano");
    writeBool("CheckBox1", true);
    const std::string before = tree_.readFile("disk/config/Norvasel/Kestrune.reg");
    disk_.fill();

    const auto written =
        core::RegWriteString(core::HKEY_CURRENT_USER, core::sRegKey, "LastUpdateCheck", std::string(3000, '9'));
    EXPECT_EQ(errorText(written.error), "Failed to set data for 'LastUpdateCheck'");
    EXPECT_EQ(tree_.readFile("disk/config/Norvasel/Kestrune.reg"), before);
    EXPECT_EQ(folderNames(tree_.path("disk/config/Norvasel")),
              (std::vector<std::string>{"Kestrune.reg", "Kestrune.reg.lock"}))
        << "no temporary file is left to fill the disk further";
    EXPECT_EQ(readString("cbLang"), "Italiano");

    disk_.makeRoom();
    writeString("LastUpdateCheck", "01/02/2024 10:11:12");
    EXPECT_EQ(readString("LastUpdateCheck"), "01/02/2024 10:11:12");
    EXPECT_TRUE(readBool("CheckBox1"));
}

TEST_F(FullDisk, FirstStartOnAFullDiskRunsOnDefaultsSilently)
{
    const StoreGuard home(tree_.path("disk/config"));
    disk_.fill();

    EXPECT_FALSE(exists("CheckBox1"));
    EXPECT_EQ(readString("cbLang"), "");
    EXPECT_FALSE(platform::fileExists(tree_.path("disk/config/Norvasel/Kestrune.reg")))
        << "no empty or partial store is left in place";
}

TEST_F(FullDisk, WipeOfASparseFileOnAFullDiskWritesNothingAndRemovesTheFile)
{
    // Overwriting the holes of a sparse file would need new blocks, which a
    // full disk does not have; the wipe passes over holes, so there is
    // nothing to write and the file simply goes.
    const platform::NativePath file = tree_.path("disk/thumbs.db");
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 3 * static_cast<off_t>(core::kWipeBlockSize) + 1), 0);
    ::close(fd);
    disk_.fill();
    const std::string fillerBefore = tree_.readFile("disk/filler");

    int attempted = 0;
    platform::observeFileEventsForTesting(
        [&](platform::FileEvent event, std::uint64_t, std::span<const unsigned char>) {
            if (event == platform::FileEvent::Write)
                ++attempted;
        });
    EXPECT_TRUE(testsupport::wipeAt(file, 3, core::DeleteControls{}));

    EXPECT_EQ(attempted, 0) << "a file without data has nothing to overwrite";
    EXPECT_EQ(folderNames(tree_.path("disk")), std::vector<std::string>{"filler"});
    EXPECT_TRUE(tree_.readFile("disk/filler") == fillerBefore);
}

TEST(SparseFile, OfATerabyteOnA64MiBDiskOnlyItsDataIsOverwritten)
{
    const TempTree tree;
    const SmallFilesystem disk(tree.path("disk"), "64m");
    if (!disk.mounted())
        GTEST_SKIP() << "no permission to mount a small filesystem here";
    bool stop = false;
    const core::DeleteControls controls{[&stop] { return stop; }, [] {}};
    // Three blocks of data, at the start, in the middle and at the end.
    constexpr std::uint64_t kTerabyte = std::uint64_t{1} << 40;
    const std::vector<std::uint64_t> dataAt{0, kTerabyte / 2, kTerabyte - core::kWipeBlockSize};
    const platform::NativePath file = tree.path("disk/thumbs.db");
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(core::kWipeBlockSize, 'd');
    for (const std::uint64_t offset : dataAt)
        ASSERT_EQ(::pwrite(fd, block.data(), block.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(block.size()));
    ::close(fd);

    // More writes than the data needs would go on for hours, into holes that
    // do not fit on the disk: the stop flag ends them after the first extra.
    std::vector<std::uint64_t> written;
    platform::observeFileEventsForTesting(
        [&](platform::FileEvent event, std::uint64_t offset, std::span<const unsigned char> bytes) {
            if (event != platform::FileEvent::Write)
                return;
            written.push_back(bytes.size() == core::kWipeBlockSize ? offset : ~std::uint64_t{0});
            if (written.size() > 4 * dataAt.size())
                stop = true;
        });
    const bool deleted = testsupport::wipeAt(file, 3, controls);
    platform::observeFileEventsForTesting({});

    EXPECT_TRUE(deleted);
    std::vector<std::uint64_t> expected;
    for (int pass = 0; pass < 4; ++pass)
        expected.insert(expected.end(), dataAt.begin(), dataAt.end());
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(folderNames(tree.path("disk")).empty());
}

// --- a language file replaced while it is read --------------------------------

TEST(LanguageFileReplaced, EveryLookupGivesTheOldTextTheNewTextOrTheDefault)
{
    // A translator's tool saves the file again and again, each time by
    // writing a new file and renaming it over the old one; the two versions
    // differ in encoding and length, so a lookup that mixed them would show.
    const TempTree tree;
    const std::string oldText = "[Language]\nForm1.btnScan.Caption=Durchsuchen\n";
    std::string newText = "\xFF\xFE";
    for (const char16_t unit : std::u16string(u"; neu\r\n[Language]\r\nForm1.btnScan.Caption=Сканировать сейчас\r\n")) {
        newText += static_cast<char>(unit & 0xFF);
        newText += static_cast<char>(unit >> 8);
    }
    const platform::NativePath languageFile = tree.writeFile("Langs/Deutsch.ini", oldText);
    core::SetCurrentLanguageFile(languageFile);

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread saver([&] {
        for (int round = 0; !stop; ++round) {
            const std::string &text = round % 2 == 0 ? newText : oldText;
            const platform::NativePath temporary = tree.writeFile("Langs/Deutsch.ini.tmp", text);
            ::rename(temporary.c_str(), languageFile.c_str());
            // Now and then the file is gone for a moment, as with a save by
            // deleting first.
            if (round % 7 == 3)
                ::unlink(languageFile.c_str());
            ++saves;
        }
    });

    std::map<std::string, int> seen;
    for (int lookup = 0; lookup < 3000 || saves < 100; ++lookup)
        ++seen[core::LanguageText("Form1.btnScan.Caption", "Scan")];
    stop = true;
    saver.join();
    core::SetCurrentLanguageFile({});

    for (const auto &[text, count] : seen) {
        EXPECT_TRUE(text == "Durchsuchen" || text == "Сканировать сейчас" || text == "Scan")
            << text << " seen " << count << " times";
    }
}
#endif

// --- writes and renames that fail during a wipe ------------------------------

class WipeFaults : public ::testing::Test {
protected:
    void TearDown() override
    {
        platform::injectWriteFaultsForTesting({});
        platform::observeFileEventsForTesting({});
    }

    // Runs `action` once, at the wipe's first write, when the file is under
    // its first temporary name.
    void atFirstWrite(std::function<void()> action)
    {
        platform::observeFileEventsForTesting([this, action = std::move(action)](platform::FileEvent event,
                                                                                 std::uint64_t,
                                                                                 std::span<const unsigned char>) {
            if (event == platform::FileEvent::Write && writes_++ == 0)
                action();
        });
    }

    TempTree tree;
    int writes_ = 0;
};

struct WriteFaultCase {
    const char *name;
    // Gets the number of the write (from 0) and gives the error to fail it
    // with, or 0.
    int (*fault)(int write);
    int attempted; // writes tried, the failing one included
    // What the file holds afterwards: blocks 0 to 3 and a last byte, the
    // passes before the failing write having written 0x00 and 0xFF.
    std::string content;
};

class WipeWriteFaults : public WipeFaults, public ::testing::WithParamInterface<WriteFaultCase> {};

TEST_P(WipeWriteFaults, FirstFailingWriteEndsTheWipeWithTheFileBackUnderItsName)
{
    const platform::NativePath file = tree.makeFile("folder/thumbs.db", 3 * core::kWipeBlockSize + 1);
    tree.writeFile("folder/thumbs.db.keep", "neighbour");
    int attempted = 0;
    platform::injectWriteFaultsForTesting(
        [&attempted, fault = GetParam().fault](std::uint64_t, std::size_t) { return fault(attempted++); });

    EXPECT_FALSE(testsupport::wipeAt(file, 3, core::DeleteControls{}));

    EXPECT_EQ(attempted, GetParam().attempted) << "no write follows the one that failed";
    EXPECT_EQ(snapshotTree(tree.path("folder"), SnapshotDetail::Content),
              (std::map<std::string, std::string>{{"thumbs.db", "file " + GetParam().content},
                                                  {"thumbs.db.keep", "file neighbour"}}));
}

const std::string kOriginal(3 * core::kWipeBlockSize + 1, 'x');

INSTANTIATE_TEST_SUITE_P(
    , WipeWriteFaults,
    ::testing::Values(WriteFaultCase{"EveryWriteFails", [](int) { return EIO; }, 1, kOriginal},
                      WriteFaultCase{"DiskFillsUpInTheSecondPass", [](int write) { return write >= 6 ? ENOSPC : 0; }, 7,
                                     std::string(2 * core::kWipeBlockSize, '\xFF') +
                                         std::string(core::kWipeBlockSize + 1, '\0')},
                      WriteFaultCase{"OneBlockFails", [](int write) { return write == 1 ? EIO : 0; }, 2,
                                     std::string(core::kWipeBlockSize, '\0') + kOriginal.substr(core::kWipeBlockSize)}),
    [](const ::testing::TestParamInfo<WriteFaultCase> &param) { return std::string(param.param.name); });

TEST_F(WipeFaults, SecondRenameFindsEveryNameTakenAndTheFileGoesUnderItsFirst)
{
    const platform::NativePath file = tree.makeFile("folder/thumbs.db", 5000);
    std::set<std::string> placeholders;
    atFirstWrite([&] {
        // Only the file's own temporary name exists: every other is taken now.
        const std::vector<std::string> names = folderNames(tree.path("folder"));
        ASSERT_EQ(names.size(), 1u);
        for (int number = 0; number <= 4999; ++number) {
            const std::string name = "$TMP" + std::to_string(number) + ".tmp";
            if (name != names.front() && placeholders.insert(name).second)
                tree.writeFile("folder/" + name, name);
        }
    });

    EXPECT_TRUE(testsupport::wipeAt(file, 3, core::DeleteControls{}));

    EXPECT_EQ(placeholders.size(), 4999u);
    const std::map<std::string, std::string> left = snapshotTree(tree.path("folder"), SnapshotDetail::Content);
    EXPECT_EQ(left.size(), placeholders.size());
    for (const std::string &name : placeholders)
        ASSERT_EQ(left.at(name), "file " + name);
}

TEST_F(WipeFaults, NewFileUnderTheGivenNameIsNeverTouched)
{
    // Something writes a fresh thumbs.db while the old one is overwritten
    // under its temporary name.
    const platform::NativePath file = tree.makeFile("folder/thumbs.db", 5000);
    atFirstWrite([&] { tree.writeFile("folder/thumbs.db", "fresh cache"); });

    EXPECT_TRUE(testsupport::wipeAt(file, 3, core::DeleteControls{}));

    EXPECT_EQ(snapshotTree(tree.path("folder"), SnapshotDetail::Content),
              (std::map<std::string, std::string>{{"thumbs.db", "file fresh cache"}}));
}

} // namespace
