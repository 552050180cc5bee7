// The Win32 backend's own promises: long and WTF-8 paths, no replacing rename, no writing through links or into other
// names, a held file acted on whatever its name holds, the existence test, the drive root, console control events.

#include "core/FileRemoval.h"
#include "core/FileWipe.h"
#include "core/FolderScan.h"
#include "platform/FileOps.h"
#include "platform/FolderHandle.h"
#include "platform/Paths.h"
#include "platform/TerminationSignals.h"
#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"
#include "support/TestSupport.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using platform::win32::utf8FromWide;
using platform::win32::wideFromUtf8;
using testsupport::TempTree;

namespace {

std::vector<std::string> scannedPaths(const std::string &folder)
{
    std::vector<std::string> paths;
    core::WalkHooks hooks;
    hooks.onFile = [&paths](const core::FoundFile &found) { paths.push_back(found.listed.path); };
    core::WalkFolders(folder, "thumbs.db", true, hooks);
    return paths;
}

bool nameExists(const std::string &path)
{
    return ::GetFileAttributesW(platform::win32::extendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class WindowsRemoval : public ::testing::TestWithParam<bool> {
protected:
    TempTree tree;
};

std::string methodName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "Wipe" : "PlainDelete";
}

// Folders nested past the 260 characters of a plain path are reached through
// the \\?\ form: the scan finds the file and the Delete removes it.
TEST_P(WindowsRemoval, AFileDeeperThanAPlainPathReachesIsFoundAndRemoved)
{
    std::string below;
    for (int level = 0; level < 8; ++level)
        below += std::string(40, static_cast<char>('a' + level)) + "\\";
    const std::wstring deep = platform::win32::extendedPath(tree.root() + below);
    ASSERT_GT(deep.size(), 300u);
    std::wstring made = platform::win32::extendedPath(tree.root());
    for (std::size_t at = made.size(); at < deep.size(); at = deep.find(L'\\', at) + 1) {
        made = deep.substr(0, deep.find(L'\\', at));
        ::CreateDirectoryW(made.c_str(), nullptr);
    }
    const std::string file = tree.root() + below + "thumbs.db";
    const HANDLE created = ::CreateFileW(platform::win32::extendedPath(file).c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(created, "deep", 4, &written, nullptr);
    ::CloseHandle(created);

    ASSERT_EQ(scannedPaths(tree.root()), std::vector<std::string>{file});
    EXPECT_TRUE(core::RemoveFile(testsupport::listedAsScanned(file), GetParam(), {}));
    EXPECT_FALSE(nameExists(file));
}

// Names beyond ASCII, from the basic plane and beyond it, are kept as UTF-8
// and reach the same file again.
TEST_P(WindowsRemoval, NamesBeyondAsciiAreFoundAndRemoved)
{
    const std::string folder = tree.root() + "\xC3\x84rger \xD1\x81\xD0\xBA\xD0\xB0\xD0\xBD \xF0\x9F\x93\xB7";
    ASSERT_TRUE(::CreateDirectoryW(wideFromUtf8(folder).c_str(), nullptr));
    const std::string file = folder + "\\Thumbs.db";
    const HANDLE created = ::CreateFileW(wideFromUtf8(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    ::CloseHandle(created);

    ASSERT_EQ(scannedPaths(tree.root()), std::vector<std::string>{file});
    EXPECT_TRUE(core::RemoveFile(testsupport::listedAsScanned(file), GetParam(), {}));
    EXPECT_FALSE(nameExists(file));
}

// A file with a second name (a hard link) is only unlinked, never written
// into: what the other name holds stays as it was.
TEST_P(WindowsRemoval, AFileWithASecondNameIsOnlyUnlinked)
{
    const std::string path = tree.writeFile("thumbs.db", "shared bytes");
    if (!::CreateHardLinkW(wideFromUtf8(tree.path("other")).c_str(), wideFromUtf8(path).c_str(), nullptr))
        GTEST_SKIP() << "cannot make a hard link here (error " << ::GetLastError() << ")";

    EXPECT_TRUE(core::RemoveFile(testsupport::listedAsScanned(path), GetParam(), {}));
    EXPECT_FALSE(nameExists(path));
    EXPECT_EQ(tree.readFile("other"), "shared bytes");
}

// A link named like the file is removed as a link; the file it leads to is
// neither written nor removed.
TEST_P(WindowsRemoval, ALinkIsRemovedAsALinkAndItsTargetIsUntouched)
{
    tree.writeFile("target", "the target's bytes");
    const std::string link = tree.path("thumbs.db");
    if (!::CreateSymbolicLinkW(wideFromUtf8(link).c_str(), wideFromUtf8(tree.path("target")).c_str(), 0))
        GTEST_SKIP() << "cannot make a file link here (error " << ::GetLastError() << ")";
    const platform::OpenedFolder folder = platform::openFolderAt(platform::kWorkingFolder, tree.root());
    if (!platform::identityAt(folder.handle.get(), "thumbs.db"))
        GTEST_SKIP() << "a file link cannot be opened as itself here (Wine)";
    {
        platform::ReachedFile reached = platform::reachListedFile(testsupport::listedAsScanned(link));
        ASSERT_EQ(reached.state, platform::ListedFileState::Reached);
        EXPECT_FALSE(reached.file.isRegular());
        EXPECT_FALSE(reached.file.openForOverwrite().isOpen()) << "a link's data is never opened";
    }

    EXPECT_TRUE(core::RemoveFile(testsupport::listedAsScanned(link), GetParam(), {}));
    EXPECT_FALSE(nameExists(link));
    EXPECT_EQ(tree.readFile("target"), "the target's bytes");
}

INSTANTIATE_TEST_SUITE_P(, WindowsRemoval, ::testing::Bool(), methodName);

struct NameCase {
    const char *name;
    std::wstring utf16;
    std::string utf8;
};

class WindowsNames : public ::testing::TestWithParam<NameCase> {};

// Every UTF-16 name comes back from its UTF-8 form unchanged, an unpaired
// surrogate included (written as its own three bytes, WTF-8).
TEST_P(WindowsNames, EveryUtf16NameRoundTrips)
{
    EXPECT_EQ(utf8FromWide(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(wideFromUtf8(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(
    , WindowsNames,
    ::testing::Values(
        NameCase{"Ascii", L"Thumbs.db", "Thumbs.db"}, NameCase{"BasicPlane", L"\u00C4rger", "\xC3\x84rger"},
        NameCase{"SurrogatePair", std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDCF7)}, "a\xF0\x9F\x93\xB7"},
        NameCase{"LoneHigh", std::wstring{L'a', wchar_t(0xD800), L'b'},
                 "a\xED\xA0\x80"
                 "b"},
        NameCase{"LoneLowAtEnd", std::wstring{L'a', wchar_t(0xDC00)}, "a\xED\xB0\x80"},
        NameCase{"PairReversed", std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"}),
    [](const ::testing::TestParamInfo<NameCase> &named) { return std::string(named.param.name); });

// The two ways the platform moves a file: a whole path (moveNoReplace), and
// the held file to a name in its folder (HeldFile::moveTo).
struct MoveWay {
    const char *name;
    platform::SystemError (*move)(const TempTree &tree, const std::string &from, const std::string &to);
};

platform::SystemError moveWholePath(const TempTree &tree, const std::string &from, const std::string &to)
{
    return platform::moveNoReplace(tree.path(from), tree.path(to));
}

platform::SystemError moveHeldFile(const TempTree &tree, const std::string &from, const std::string &to)
{
    platform::OpenedFolder folder = platform::openFolderAt(platform::kWorkingFolder, tree.root());
    platform::SystemError error;
    platform::HeldFile held = platform::HeldFile::open(std::move(folder.handle), from, error);
    if (!held.isHeld())
        return error;
    const platform::StepResult moved = held.moveTo(to);
    EXPECT_EQ(held.name(), moved.done ? to : from);
    return moved.done ? platform::SystemError() : moved.error;
}

class WindowsMove : public ::testing::TestWithParam<MoveWay> {};

// A move to a name that is taken fails as taken, and neither file changes; a
// move to a free name moves the file.
TEST_P(WindowsMove, NeverReplacesWhatHoldsTheNewName)
{
    TempTree tree;
    tree.writeFile("from", "moved");
    tree.writeFile("to", "kept");

    const platform::SystemError error = GetParam().move(tree, "from", "to");
    EXPECT_TRUE(error.nameTaken()) << platform::errorText(error);
    EXPECT_EQ(tree.readFile("from"), "moved");
    EXPECT_EQ(tree.readFile("to"), "kept");
    EXPECT_FALSE(GetParam().move(tree, "from", "free"));
    EXPECT_EQ(tree.readFile("free"), "moved");
    EXPECT_EQ(testsupport::folderNames(tree.root()), (std::vector<std::string>{"free", "to"}));
}

INSTANTIATE_TEST_SUITE_P(, WindowsMove,
                         ::testing::Values(MoveWay{"WholePath", moveWholePath}, MoveWay{"HeldFile", moveHeldFile}),
                         [](const ::testing::TestParamInfo<MoveWay> &way) { return std::string(way.param.name); });

// Writes past 4 GiB land at their 64-bit offsets: the high half of the
// offset is not dropped. (The file is sparse where the system allows, so the
// test costs no disk.)
TEST(WindowsPlatform, WritesPastFourGibibytesLandAtTheirOffset)
{
    TempTree tree;
    const std::string path = tree.writeFile("big", "");
    constexpr std::uint64_t kFiveGibibytes = std::uint64_t{5} << 30;
    {
        const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD returned = 0;
        ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(kFiveGibibytes);
        const bool sized = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
        ::CloseHandle(file);
        if (!sized)
            GTEST_SKIP() << "cannot make a file of 5 GiB here";
    }
    const unsigned char block[4] = {1, 2, 3, 4};
    {
        platform::ReachedFile reached = platform::reachListedFile(platform::ListedFile{path, {}, {}, 0});
        ASSERT_EQ(reached.state, platform::ListedFileState::Reached);
        platform::ExclusiveFile file = reached.file.openForOverwrite();
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(file.size(), kFiveGibibytes);
        EXPECT_FALSE(file.writeAt(kFiveGibibytes - 4, block));
        EXPECT_FALSE(file.flushToDisk());
    }
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    unsigned char atEnd[4] = {};
    unsigned char atLowHalf[4] = {};
    DWORD read = 0;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>((kFiveGibibytes - 4) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>((kFiveGibibytes - 4) >> 32);
    EXPECT_TRUE(::ReadFile(file, atEnd, 4, &read, &where));
    OVERLAPPED low{};
    low.Offset = where.Offset;
    EXPECT_TRUE(::ReadFile(file, atLowHalf, 4, &read, &low));
    ::CloseHandle(file);
    EXPECT_EQ(std::vector<unsigned char>(atEnd, atEnd + 4), std::vector<unsigned char>(block, block + 4));
    EXPECT_EQ(std::vector<unsigned char>(atLowHalf, atLowHalf + 4), std::vector<unsigned char>(4, 0));
}

// The folder box's default: the root of the drive that holds the path, and
// the program's own file from GetModuleFileNameW.
TEST(WindowsPlatform, TheDriveRootAndTheProgramsOwnFile)
{
    TempTree tree;
    const std::string root = tree.root();
    ASSERT_GE(root.size(), 3u);
    EXPECT_EQ(platform::mountPointOf(root), root.substr(0, 3));
    const std::string program = platform::executablePath();
    EXPECT_TRUE(program.ends_with(".exe")) << program;
    EXPECT_TRUE(platform::fileExists(program)) << program;
    EXPECT_TRUE(platform::folderExists(platform::folderPart(program)));
}

// Ctrl+C at the console only marks the request; the program hears of it
// once, on its own thread, when its loop delivers what is pending.
TEST(WindowsPlatform, ACtrlCIsDeliveredOnceOnTheCallersThread)
{
    int calls = 0;
    const DWORD thread = ::GetCurrentThreadId();
    DWORD calledOn = 0;
    platform::TerminationSignals watch([&] {
        ++calls;
        calledOn = ::GetCurrentThreadId();
    });
    ASSERT_TRUE(watch.isActive());
    const auto pending = reinterpret_cast<HANDLE>(watch.pendingHandle());
    watch.deliverPending();
    EXPECT_EQ(calls, 0);
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        GTEST_SKIP() << "no console to send Ctrl+C to (error " << ::GetLastError() << ")";
    if (::WaitForSingleObject(pending, 10000) != WAIT_OBJECT_0)
        GTEST_SKIP() << "the console did not pass Ctrl+C on";
    EXPECT_EQ(calls, 0);
    watch.deliverPending();
    watch.deliverPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledOn, thread);
}

// --- a held file and what its name holds -------------------------------------

constexpr DWORD kExplorerBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;

DWORD attributesOf(const std::string &path)
{
    return ::GetFileAttributesW(platform::win32::extendedPath(path).c_str());
}

// Once the file is held, what its name holds afterwards changes nothing of
// what the steps act on. Another program moves the held file away and puts a
// hidden, read-only file of its own under the name: the held file's bits are
// cleared and put back through its handle, its data is opened through the
// handle or not at all, the steps that start from its name refuse, and the
// other file is never touched.
TEST(WindowsHeldFile, ActsOnTheHeldFileWhateverItsNameHoldsMeanwhile)
{
    TempTree tree;
    const std::string path = tree.writeFile("cache/thumbs.db", "listed");
    const std::string moved = tree.path("cache/moved");
    ASSERT_TRUE(::SetFileAttributesW(wideFromUtf8(path).c_str(), kExplorerBits));
    platform::ReachedFile reached = platform::reachListedFile(testsupport::listedAsScanned(path));
    ASSERT_EQ(reached.state, platform::ListedFileState::Reached);
    platform::HeldFile &held = reached.file;
    ASSERT_TRUE(::MoveFileW(wideFromUtf8(path).c_str(), wideFromUtf8(moved).c_str()));
    tree.writeFile("cache/thumbs.db", "someone else's");
    constexpr DWORD kOthersBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    ASSERT_TRUE(::SetFileAttributesW(wideFromUtf8(path).c_str(), kOthersBits));

    {
        const platform::ClearedAttributes cleared = held.clearAttributes();
        EXPECT_EQ(attributesOf(moved) & kExplorerBits, 0u) << "cleared through the held handle";
        EXPECT_EQ(attributesOf(path) & kExplorerBits, kOthersBits);
        EXPECT_FALSE(held.atItsName());
        EXPECT_FALSE(held.moveTo("elsewhere").done);
        EXPECT_FALSE(held.remove().done);
        // Windows opens the held file's data; Wine reopens by the name the
        // handle was opened by, finds another file there and refuses.
        platform::ExclusiveFile data = held.openForOverwrite();
        if (data.isOpen()) {
            const unsigned char bytes[] = {'X', 'X', 'X', 'X', 'X', 'X'};
            EXPECT_FALSE(data.writeAt(0, bytes));
        }
    }
    EXPECT_EQ(attributesOf(moved) & kExplorerBits, kExplorerBits) << "put back through the held handle";
    EXPECT_EQ(attributesOf(path) & kExplorerBits, kOthersBits);
    reached.file = platform::HeldFile();
    const std::string heldBytes = tree.readFile("cache/moved");
    EXPECT_TRUE(heldBytes == "listed" || heldBytes == "XXXXXX") << heldBytes;
    EXPECT_EQ(tree.readFile("cache/thumbs.db"), "someone else's");
    EXPECT_EQ(testsupport::folderNames(tree.path("cache")), (std::vector<std::string>{"moved", "thumbs.db"}));
}

// --- the existence test that decides a row's status ---------------------------

// What a case puts in the tree: the path to test, and a handle to keep open
// while it is tested (another program's).
struct ExistenceSetup {
    std::string path;
    platform::UniqueHandle kept;
};

struct ExistenceCase {
    const char *name;
    // Nothing when the case cannot be made here (a link, under Wine).
    std::optional<ExistenceSetup> (*setUp)(const TempTree &tree);
    bool namesFile;
};

std::optional<ExistenceSetup> only(std::string path)
{
    return ExistenceSetup{std::move(path), {}};
}

// A file opened by another program with `share`, and marked for deletion
// through that handle when `marked`.
std::optional<ExistenceSetup> heldByAnother(const TempTree &tree, DWORD share, bool marked)
{
    const std::string path = tree.writeFile("thumbs.db", "held");
    const HANDLE handle = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | DELETE, share, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    platform::UniqueHandle kept(reinterpret_cast<platform::NativeHandle>(handle));
    FILE_DISPOSITION_INFO disposition{TRUE};
    EXPECT_TRUE(!marked || ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition));
    return ExistenceSetup{path, std::move(kept)};
}

// A link named thumbs.db to `target`; nothing where links cannot be made and
// seen (Wine makes none that it then finds).
std::optional<ExistenceSetup> linkTo(const TempTree &tree, const std::string &target, DWORD flags)
{
    const std::string link = tree.path("thumbs.db");
    if (!::CreateSymbolicLinkW(wideFromUtf8(link).c_str(), wideFromUtf8(target).c_str(), flags) ||
        attributesOf(link) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return only(link);
}

class WindowsPathNamesFile : public ::testing::TestWithParam<ExistenceCase> {};

TEST_P(WindowsPathNamesFile, TellsWhetherThePathStillNamesAFile)
{
    TempTree tree;
    const std::optional<ExistenceSetup> setup = GetParam().setUp(tree);
    if (!setup)
        GTEST_SKIP() << "a symbolic link cannot be made and then found here (Wine)";
    EXPECT_EQ(platform::pathNamesFile(setup->path), GetParam().namesFile) << setup->path;
}

INSTANTIATE_TEST_SUITE_P(
    , WindowsPathNamesFile,
    ::testing::Values(
        ExistenceCase{"AFile", [](const TempTree &tree) { return only(tree.writeFile("thumbs.db", "")); }, true},
        ExistenceCase{"AFolder", [](const TempTree &tree) { return only(tree.makeFolder("thumbs.db")); }, false},
        ExistenceCase{"NothingThere", [](const TempTree &tree) { return only(tree.path("thumbs.db")); }, false},
        ExistenceCase{"NoFolderOnTheWay", [](const TempTree &tree) { return only(tree.path("gone/thumbs.db")); },
                      false},
        ExistenceCase{"AFileOnTheWay",
                      [](const TempTree &tree) { return only(tree.writeFile("file", "") + "\\thumbs.db"); }, false},
        ExistenceCase{"AnInvalidName", [](const TempTree &tree) { return only(tree.path("thumbs.db|")); }, false},
        ExistenceCase{"DeeperThanAPlainPath",
                      [](const TempTree &tree) {
                          std::string below;
                          for (int level = 0; level < 8; ++level)
                              below += std::string(40, static_cast<char>('a' + level)) + "/";
                          return only(tree.writeFile(below + "thumbs.db", ""));
                      },
                      true},
        ExistenceCase{"HeldWithoutSharing", [](const TempTree &tree) { return heldByAnother(tree, 0, false); }, true},
        ExistenceCase{"MarkedForDeletionWhileAnotherHoldsIt",
                      [](const TempTree &tree) {
                          return heldByAnother(tree, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true);
                      },
                      true},
        ExistenceCase{"ALinkToAFile",
                      [](const TempTree &tree) { return linkTo(tree, tree.writeFile("target", ""), 0); }, true},
        ExistenceCase{
            "ALinkToAFolder",
            [](const TempTree &tree) { return linkTo(tree, tree.makeFolder("target"), SYMBOLIC_LINK_FLAG_DIRECTORY); },
            false},
        ExistenceCase{"ADanglingLink", [](const TempTree &tree) { return linkTo(tree, tree.path("nowhere"), 0); },
                      true}),
    [](const ::testing::TestParamInfo<ExistenceCase> &named) { return std::string(named.param.name); });

} // namespace
