// The wipe on real files: the order, places and bytes of its writes, the
// roads on which a file is deleted without being overwritten, the stop flag,
// and that no file but the wiped one is ever changed.

#include "core/FileWipe.h"
#include "platform/FileOps.h"
#include "support/FileEventRecorder.h"
#include "support/TestSupport.h"
#include "support/WipeAt.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/UniqueHandle.h"
#include "support/ChildProgram.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testsupport::TempTree;

namespace {

using testsupport::folderNames;

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

using testsupport::FileEventRecorder;
using testsupport::RecordedFileEvent;

std::filesystem::path fsPath(const platform::NativePath &path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Whether anything, a link included, has the name.
bool nameExists(const platform::NativePath &path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), error));
}

class Wipe : public ::testing::Test {
protected:
    // The stop test the wipe is given reads `stop`.
    bool stop = false;
    const core::DeleteControls controls{[this] { return stop; }, [] {}};
    TempTree tree;
};

// --- what is written ---------------------------------------------------------

struct BlockCase {
    std::uint64_t size;
    std::vector<std::size_t> writesPerPass;
};

class WipeBlocks : public Wipe, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(WipeBlocks, FourPassesOfZerosAndOnesCoverTheWholeFileInBlocksOf4096)
{
    const BlockCase &c = GetParam();
    const platform::NativePath file = tree.makeFile("thumbs.db", c.size);
    std::vector<RecordedFileEvent> expected;
    for (const int value : {0x00, 0xFF, 0x00, 0xFF}) {
        std::uint64_t offset = 0;
        for (const std::size_t size : c.writesPerPass) {
            expected.push_back({platform::FileEvent::Write, offset,
                                std::vector<unsigned char>(size, static_cast<unsigned char>(value))});
            offset += size;
        }
        expected.push_back({platform::FileEvent::Flush, 0, {}});
    }
    expected.push_back({platform::FileEvent::Flush, 0, {}}); // once more before closing

    const FileEventRecorder recorder;
    EXPECT_TRUE(testsupport::wipeAt(file, 3, controls));

    ASSERT_EQ(recorder.events().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.events()[i].event, expected[i].event) << "event " << i;
        EXPECT_EQ(recorder.events()[i].offset, expected[i].offset) << "event " << i;
        EXPECT_EQ(recorder.events()[i].bytes, expected[i].bytes) << "event " << i;
    }
    EXPECT_TRUE(folderNames(tree.root()).empty()) << "no file, and no temporary name, is left";
}

INSTANTIATE_TEST_SUITE_P(Sizes, WipeBlocks,
                         ::testing::Values(BlockCase{5000, {4096, 904}}, BlockCase{8192, {4096, 4096}},
                                           BlockCase{1, {1}}));

struct RequestCase {
    int requested;
    std::vector<std::string> passes;
};

class WipeRequests : public Wipe, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(WipeRequests, TheRequestPicksTheSequenceOfBlocks)
{
    const platform::NativePath file = tree.makeFile("thumbs.db", core::kWipeBlockSize);
    const FileEventRecorder recorder;
    EXPECT_TRUE(testsupport::wipeAt(file, GetParam().requested, controls));
    EXPECT_EQ(recorder.passPatterns(), GetParam().passes);
}

std::vector<std::string> patternsOf35()
{
    std::vector<std::string> passes{"00", "FF", "00", "FF", "00", "FF"};
    passes.insert(passes.end(), 30, "R0");
    return passes;
}

INSTANTIATE_TEST_SUITE_P(Requests, WipeRequests,
                         ::testing::Values(RequestCase{3, {"00", "FF", "00", "FF"}},
                                           RequestCase{7, {"00", "FF", "00", "FF", "00", "FF", "R0", "R0"}},
                                           RequestCase{35, patternsOf35()}, RequestCase{1, {"R0", "R1"}},
                                           RequestCase{0, {"R0", "R1"}}, RequestCase{-4, {"R0", "R1"}},
                                           RequestCase{2, {"00", "FF"}}, RequestCase{36, {"00", "FF"}}));

TEST_F(Wipe, FilesOf4GiBAndMoreAreOverwrittenFromTheirFullLength)
{
    // Sparse files; the stop flag, raised at the first write, keeps the test
    // from writing gigabytes. A length cut to 32 bits would make the first
    // file empty (no write at all) and the second one byte long.
    for (const std::uint64_t size : {k4GiB, k4GiB + 1}) {
        // Data at the start; holes after it, which the Linux wipe passes over.
        const platform::NativePath file = tree.writeFile("thumbs.db", "data");
        std::error_code error;
        std::filesystem::resize_file(fsPath(file), size, error);
        ASSERT_FALSE(error) << error.message();

        const FileEventRecorder recorder([this](const RecordedFileEvent &r) {
            if (r.event == platform::FileEvent::Write)
                stop = true;
        });
        EXPECT_TRUE(testsupport::wipeAt(file, 3, controls)) << size;
        stop = false;
        ASSERT_EQ(recorder.writeCount(), 1u) << size;
        EXPECT_EQ(recorder.events().front().offset, 0u);
        EXPECT_EQ(recorder.events().front().bytes.size(), core::kWipeBlockSize) << size;
        EXPECT_TRUE(folderNames(tree.root()).empty()) << size;
    }
}

// --- the stop flag -----------------------------------------------------------

TEST_F(Wipe, StopFlagSetBeforehandLeavesTheFileAsItIs)
{
    const platform::NativePath file = tree.writeFile("thumbs.db", "cache bytes");
    stop = true;
    const FileEventRecorder recorder;
    EXPECT_FALSE(testsupport::wipeAt(file, 3, controls));
    EXPECT_EQ(recorder.events().size(), 0u);
    EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"thumbs.db"});
    EXPECT_EQ(tree.readFile("thumbs.db"), "cache bytes");
}

TEST_F(Wipe, StopFlagRaisedDuringAPassEndsTheWritingAndStillDeletes)
{
    const platform::NativePath file = tree.makeFile("thumbs.db", 10 * core::kWipeBlockSize);
    const FileEventRecorder recorder([this](const RecordedFileEvent &r) {
        if (r.event == platform::FileEvent::Write)
            stop = true;
    });
    EXPECT_TRUE(testsupport::wipeAt(file, 3, controls));
    EXPECT_EQ(recorder.writeCount(), 1u);
    EXPECT_TRUE(folderNames(tree.root()).empty());
}

// --- files that are deleted without being overwritten -------------------------

// What a case of the family below set up: the name to wipe, what must hold
// afterwards besides its removal, and whatever must live until then.
struct Unwritable {
    platform::NativePath file;
    std::function<void()> check = [] {};
    std::shared_ptr<void> keep;
    bool writesAllowed = false; // root may write where others may not
};

struct NoWriteCase {
    const char *name;
    Unwritable (*arrange)(const TempTree &tree);
};

class WipeWithoutAWrite : public Wipe, public ::testing::WithParamInterface<NoWriteCase> {};

TEST_P(WipeWithoutAWrite, TheNameIsRemovedAndNothingIsWritten)
{
    const Unwritable arranged = GetParam().arrange(tree);
    if (HasFailure())
        return;
    const FileEventRecorder recorder;
    EXPECT_TRUE(testsupport::wipeAt(arranged.file, 3, controls));
    if (!arranged.writesAllowed) {
        EXPECT_EQ(recorder.writeCount(), 0u);
    }
    EXPECT_FALSE(nameExists(arranged.file));
    arranged.check();
}

Unwritable emptyFile(const TempTree &tree)
{
    return Unwritable{tree.makeFile("thumbs.db", 0), [&tree] { EXPECT_TRUE(folderNames(tree.root()).empty()); },
                      nullptr};
}

#if !defined(_WIN32)
Unwritable linkToAFile(const TempTree &tree)
{
    const platform::NativePath target = tree.writeFile("elsewhere/photo.jpg", "precious");
    EXPECT_EQ(::chmod(target.c_str(), 0444), 0);
    return Unwritable{tree.makeLink("cache/thumbs.db", target),
                      [&tree, target] {
                          EXPECT_TRUE(folderNames(tree.path("cache")).empty());
                          EXPECT_EQ(tree.readFile("elsewhere/photo.jpg"), "precious");
                          struct stat targetInfo {};
                          ASSERT_EQ(::stat(target.c_str(), &targetInfo), 0);
                          EXPECT_EQ(targetInfo.st_mode & 07777, 0444u)
                              << "the target's permissions are not touched either";
                      },
                      nullptr};
}

Unwritable fileWithAnotherName(const TempTree &tree)
{
    const platform::NativePath other = tree.writeFile("keep.bin", "shared content");
    const platform::NativePath file = tree.path("thumbs.db");
    EXPECT_EQ(::link(other.c_str(), file.c_str()), 0);
    return Unwritable{file,
                      [&tree] {
                          EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"keep.bin"});
                          EXPECT_EQ(tree.readFile("keep.bin"), "shared content");
                      },
                      nullptr};
}

// Reads what a file holds whatever its name, from a descriptor opened before.
std::string contentThrough(int fd)
{
    char content[64] = {};
    const ssize_t got = ::pread(fd, content, sizeof content, 0);
    return std::string(content, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
}

// Another program holding a file locked, as a viewer reading it would. The
// shell that takes the lock becomes the sleep that keeps it, so that ending
// the child ends the lock; once it has the lock it says so into a pipe of the
// test's own.
struct LockHolder {
    TempTree pipeFolder;
    std::optional<testsupport::ChildProgram> child;
};

Unwritable fileLockedByAnotherProgram(const TempTree &tree)
{
    const platform::NativePath file = tree.writeFile("thumbs.db", "held by a viewer");
    const auto holder = std::make_shared<LockHolder>();
    const platform::NativePath said = holder->pipeFolder.path("said");
    EXPECT_EQ(::mkfifo(said.c_str(), 0600), 0);
    testsupport::ChildLaunch launch;
    launch.arguments = {"-c", "exec 9<\"$0\" && flock --exclusive 9 && echo locked && exec sleep 60", file};
    launch.stdoutFile = said;
    holder->child.emplace("/bin/sh", launch);
    std::string heard;
    if (holder->child->pid() > 0) {
        const platform::UniqueHandle saying(::open(said.c_str(), O_RDONLY | O_CLOEXEC));
        char buffer[16];
        for (ssize_t got; saying.valid() && heard.find('\n') == std::string::npos &&
                          (got = ::read(saying.get(), buffer, sizeof buffer)) > 0;)
            heard.append(buffer, static_cast<std::size_t>(got));
    }
    if (heard != "locked\n")
        ADD_FAILURE() << "the flock tool is needed for this test";
    const auto reader = std::make_shared<platform::UniqueHandle>(::open(file.c_str(), O_RDONLY));
    EXPECT_TRUE(reader->valid());
    return Unwritable{file,
                      [&tree, reader] {
                          EXPECT_TRUE(folderNames(tree.root()).empty());
                          EXPECT_EQ(contentThrough(reader->get()), "held by a viewer");
                      },
                      holder};
}

Unwritable readOnlyFile(const TempTree &tree)
{
    // Only the owner's write permission is missing; root may still open the
    // file for writing.
    const platform::NativePath file = tree.writeFile("thumbs.db", "read-only");
    EXPECT_EQ(::chmod(file.c_str(), 0444), 0);
    return Unwritable{file, [&tree] { EXPECT_TRUE(folderNames(tree.root()).empty()); }, nullptr, ::geteuid() == 0};
}

Unwritable pipeNamedThumbsDb(const TempTree &tree)
{
    // Opening a pipe to write would wait for a reader for ever.
    const platform::NativePath file = tree.path("thumbs.db");
    EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
    return Unwritable{file, [&tree] { EXPECT_TRUE(folderNames(tree.root()).empty()); }, nullptr};
}
#endif

// Links, second names, locks, permissions and pipes as Linux has them; the
// Windows backend's links, second names, sharing modes and attribute bits
// have tests of their own.
std::vector<NoWriteCase> noWriteCases()
{
    std::vector<NoWriteCase> cases{{"EmptyFile", emptyFile}};
#if !defined(_WIN32)
    cases.insert(cases.end(), {{"LinkRemovedAsALinkWhoseTargetKeepsEverything", linkToAFile},
                               {"FileWithAnotherNameOnlyLosesThisName", fileWithAnotherName},
                               {"FileLockedByAnotherProgram", fileLockedByAnotherProgram},
                               {"ReadOnlyFile", readOnlyFile},
                               {"PipeNamedThumbsDb", pipeNamedThumbsDb}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, WipeWithoutAWrite, ::testing::ValuesIn(noWriteCases()),
                         [](const ::testing::TestParamInfo<NoWriteCase> &param) {
                             return std::string(param.param.name);
                         });

// --- names -------------------------------------------------------------------

TEST_F(Wipe, TakenTemporaryNamesAreNeverReplaced)
{
    // Every name the wipe could draw exists, so both renames fail: the file
    // is overwritten and deleted under its own name, and the others stay.
    for (int number = 0; number <= 4999; ++number)
        tree.writeFile("$TMP" + std::to_string(number) + ".tmp", std::to_string(number));
    const platform::NativePath file = tree.makeFile("thumbs.db", 5000);

    const FileEventRecorder recorder;
    EXPECT_TRUE(testsupport::wipeAt(file, 3, controls));
    EXPECT_EQ(recorder.writeCount(), 8u);
    EXPECT_FALSE(nameExists(file));
    EXPECT_EQ(folderNames(tree.root()).size(), 5000u);
    for (int number = 0; number <= 4999; ++number)
        ASSERT_EQ(tree.readFile("$TMP" + std::to_string(number) + ".tmp"), std::to_string(number));
}

#if defined(_WIN32)
constexpr int kDeleteRefused = ERROR_ACCESS_DENIED;
#else
constexpr int kDeleteRefused = EPERM;
#endif

TEST_F(Wipe, AFailingDeletePutsTheFileBackUnderItsNameOverwrittenWithOnes)
{
    const platform::NativePath file = tree.makeFile("thumbs.db", 5000);
    // Every delete fails, as on a filesystem that refuses it after the renames.
    platform::injectDeleteFaultsForTesting([](const platform::NativePath &) { return kDeleteRefused; });
    const bool deleted = testsupport::wipeAt(file, 3, controls);
    platform::injectDeleteFaultsForTesting({});

    EXPECT_FALSE(deleted);
    EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"thumbs.db"});
    EXPECT_EQ(tree.readFile("thumbs.db"), std::string(5000, '\xFF'));
}

} // namespace
