// The wipe on real files: the order, places and bytes of its writes, the
// roads on which a file is deleted without being overwritten, the stop flag,
// and that no file but the wiped one is ever changed.

#include "core/FileWipe.h"
#include "platform/FileOps.h"
#include "platform/posix/UniqueFd.h"
#include "qt/FrequentPump.h"
#include "support/QtTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::TempTree;

namespace {

using testsupport::folderNames;

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// One write or flush as the file operations reported it.
struct Recorded {
    platform::FileEvent event;
    std::uint64_t offset;
    std::vector<unsigned char> bytes;
};

// Records every write and flush while it lives; `onEvent` may act on each.
class FileEventRecorder {
public:
    explicit FileEventRecorder(std::function<void(const Recorded &)> onEvent = {})
        : onEvent_(std::move(onEvent))
    {
        platform::observeFileEventsForTesting(
            [this](platform::FileEvent event, std::uint64_t offset, std::span<const unsigned char> bytes) {
                events_.push_back({event, offset, {bytes.begin(), bytes.end()}});
                if (onEvent_)
                    onEvent_(events_.back());
            });
    }
    ~FileEventRecorder() { platform::observeFileEventsForTesting({}); }
    FileEventRecorder(const FileEventRecorder &) = delete;
    FileEventRecorder &operator=(const FileEventRecorder &) = delete;

    const std::vector<Recorded> &events() const { return events_; }
    std::size_t writeCount() const
    {
        return static_cast<std::size_t>(std::count_if(
            events_.begin(), events_.end(), [](const Recorded &r) { return r.event == platform::FileEvent::Write; }));
    }

    // Each pass as a word: "00" or "FF" for a block of one byte value, "R0",
    // "R1", ... for random blocks, numbered by first appearance, so that a
    // block written again shows the same word. Passes end at a flush.
    std::vector<std::string> passPatterns() const
    {
        std::vector<std::string> passes;
        std::vector<std::vector<unsigned char>> randomBlocks;
        for (const Recorded &r : events_) {
            if (r.event != platform::FileEvent::Write || r.offset != 0)
                continue;
            passes.push_back(describeBlock(r.bytes, randomBlocks));
        }
        return passes;
    }

private:
    static std::string describeBlock(const std::vector<unsigned char> &bytes,
                                     std::vector<std::vector<unsigned char>> &randomBlocks)
    {
        const auto allAre = [&bytes](unsigned char value) {
            return std::all_of(bytes.begin(), bytes.end(), [value](unsigned char b) { return b == value; });
        };
        if (allAre(0x00))
            return "00";
        if (allAre(0xFF))
            return "FF";
        auto known = std::find(randomBlocks.begin(), randomBlocks.end(), bytes);
        if (known == randomBlocks.end())
            known = randomBlocks.insert(randomBlocks.end(), bytes);
        return "R" + std::to_string(known - randomBlocks.begin());
    }

    std::function<void(const Recorded &)> onEvent_;
    std::vector<Recorded> events_;
};

bool nameExists(const platform::NativePath &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class Wipe : public ::testing::Test {
protected:
    // The stop test the wipe is given reads `stop`.
    bool stop = false;
    const DeleteControls controls{[this] { return stop; }, [] {}};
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
    std::vector<Recorded> expected;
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
    EXPECT_TRUE(WipeFile(file, 3, controls));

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
    const platform::NativePath file = tree.makeFile("thumbs.db", kWipeBlockSize);
    const FileEventRecorder recorder;
    EXPECT_TRUE(WipeFile(file, GetParam().requested, controls));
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

// Every kind of event that can become ready while a block is written. One is
// made ready at each write; it must have been handled before the next write
// begins.
using testsupport::EventSource;

class WipeEvents : public Wipe, public ::testing::WithParamInterface<EventSource> {};

TEST_P(WipeEvents, AnEventThatBecameReadyIsHandledBeforeTheNextBlock)
{
    testsupport::CountedEventSources sources;
    int made = 0;
    // Falls due again during each write, which takes longer than its interval.
    if (GetParam() == EventSource::Timer)
        sources.timer().start(2);

    int writesWithEventUnhandled = 0;
    const FileEventRecorder recorder([&](const Recorded &r) {
        if (r.event != platform::FileEvent::Write)
            return;
        if (sources.handled() < made)
            ++writesWithEventUnhandled;
        ++made;
        switch (GetParam()) {
        case EventSource::PostedEvent:
            sources.post();
            break;
        case EventSource::Timer:
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            break;
        case EventSource::Descriptor:
            sources.write();
            break;
        }
    });
    // The window's pump, which the wipe runs before every block.
    platform::FrequentPump pump;
    const DeleteControls pumping{[] { return false; }, [&pump] { pump.pump(); }};
    EXPECT_TRUE(WipeFile(tree.makeFile("thumbs.db", 5 * kWipeBlockSize + 1), 3, pumping));
    EXPECT_EQ(recorder.writeCount(), 24u);
    EXPECT_EQ(writesWithEventUnhandled, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, WipeEvents,
                         ::testing::Values(EventSource::PostedEvent, EventSource::Timer, EventSource::Descriptor));

TEST_F(Wipe, FilesOf4GiBAndMoreAreOverwrittenFromTheirFullLength)
{
    // Sparse files; the stop flag, raised at the first write, keeps the test
    // from writing gigabytes. A length cut to 32 bits would make the first
    // file empty (no write at all) and the second one byte long.
    for (const std::uint64_t size : {k4GiB, k4GiB + 1}) {
        // Data at the start; holes, which the wipe passes over, after it.
        const platform::NativePath file = tree.writeFile("thumbs.db", "data");
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);

        const FileEventRecorder recorder([this](const Recorded &r) {
            if (r.event == platform::FileEvent::Write)
                stop = true;
        });
        EXPECT_TRUE(WipeFile(file, 3, controls)) << size;
        stop = false;
        ASSERT_EQ(recorder.writeCount(), 1u) << size;
        EXPECT_EQ(recorder.events().front().offset, 0u);
        EXPECT_EQ(recorder.events().front().bytes.size(), kWipeBlockSize) << size;
        EXPECT_TRUE(folderNames(tree.root()).empty()) << size;
    }
}

// --- the stop flag -----------------------------------------------------------

TEST_F(Wipe, StopFlagSetBeforehandLeavesTheFileAsItIs)
{
    const platform::NativePath file = tree.writeFile("thumbs.db", "cache bytes");
    stop = true;
    const FileEventRecorder recorder;
    EXPECT_FALSE(WipeFile(file, 3, controls));
    EXPECT_EQ(recorder.events().size(), 0u);
    EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"thumbs.db"});
    EXPECT_EQ(tree.readFile("thumbs.db"), "cache bytes");
}

TEST_F(Wipe, StopFlagRaisedDuringAPassEndsTheWritingAndStillDeletes)
{
    const platform::NativePath file = tree.makeFile("thumbs.db", 10 * kWipeBlockSize);
    const FileEventRecorder recorder([this](const Recorded &r) {
        if (r.event == platform::FileEvent::Write)
            stop = true;
    });
    EXPECT_TRUE(WipeFile(file, 3, controls));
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
    EXPECT_TRUE(WipeFile(arranged.file, 3, controls));
    if (!arranged.writesAllowed) {
        EXPECT_EQ(recorder.writeCount(), 0u);
    }
    EXPECT_FALSE(nameExists(arranged.file));
    arranged.check();
}

// Reads what a file holds whatever its name, from a descriptor opened before.
std::string contentThrough(int fd)
{
    char content[64] = {};
    const ssize_t got = ::pread(fd, content, sizeof content, 0);
    return std::string(content, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    , WipeWithoutAWrite,
    ::testing::Values(
        NoWriteCase{"EmptyFile",
                    [](const TempTree &tree) {
                        return Unwritable{tree.makeFile("thumbs.db", 0),
                                          [&tree] { EXPECT_TRUE(folderNames(tree.root()).empty()); }, nullptr};
                    }},
        NoWriteCase{"LinkRemovedAsALinkWhoseTargetKeepsEverything",
                    [](const TempTree &tree) {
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
                    }},
        NoWriteCase{"FileWithAnotherNameOnlyLosesThisName",
                    [](const TempTree &tree) {
                        const platform::NativePath other = tree.writeFile("keep.bin", "shared content");
                        const platform::NativePath file = tree.path("thumbs.db");
                        EXPECT_EQ(::link(other.c_str(), file.c_str()), 0);
                        return Unwritable{file,
                                          [&tree] {
                                              EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"keep.bin"});
                                              EXPECT_EQ(tree.readFile("keep.bin"), "shared content");
                                          },
                                          nullptr};
                    }},
        NoWriteCase{"FileLockedByAnotherProgram",
                    [](const TempTree &tree) {
                        const platform::NativePath file = tree.writeFile("thumbs.db", "held by a viewer");
                        auto holder = std::make_shared<QProcess>();
                        holder->start(QStringLiteral("flock"),
                                      {QStringLiteral("--exclusive"), QString::fromStdString(file),
                                       QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("echo locked; exec sleep 60")});
                        if (!holder->waitForReadyRead(10000))
                            ADD_FAILURE() << "the flock tool is needed for this test";
                        const auto reader = std::make_shared<platform::UniqueFd>(::open(file.c_str(), O_RDONLY));
                        EXPECT_TRUE(reader->valid());
                        std::shared_ptr<void> keep(nullptr, [holder, reader](void *) {
                            holder->kill();
                            holder->waitForFinished();
                        });
                        return Unwritable{file,
                                          [&tree, reader] {
                                              EXPECT_TRUE(folderNames(tree.root()).empty());
                                              EXPECT_EQ(contentThrough(reader->get()), "held by a viewer");
                                          },
                                          keep};
                    }},
        NoWriteCase{"ReadOnlyFile",
                    [](const TempTree &tree) {
                        // Only the owner's write permission is missing; root may
                        // still open the file for writing.
                        const platform::NativePath file = tree.writeFile("thumbs.db", "read-only");
                        EXPECT_EQ(::chmod(file.c_str(), 0444), 0);
                        return Unwritable{file, [&tree] { EXPECT_TRUE(folderNames(tree.root()).empty()); }, nullptr,
                                          ::geteuid() == 0};
                    }},
        NoWriteCase{"PipeNamedThumbsDb",
                    [](const TempTree &tree) {
                        // Opening a pipe to write would wait for a reader for ever.
                        const platform::NativePath file = tree.path("thumbs.db");
                        EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
                        return Unwritable{file, [&tree] { EXPECT_TRUE(folderNames(tree.root()).empty()); }, nullptr};
                    }}),
    [](const ::testing::TestParamInfo<NoWriteCase> &param) { return std::string(param.param.name); });

// --- names -------------------------------------------------------------------

TEST_F(Wipe, BlanksAroundThePathAreDropped)
{
    const platform::NativePath file = tree.makeFile("thumbs.db", 100);
    EXPECT_TRUE(WipeFile(" \t" + file + "  \r\n", 3, controls));
    EXPECT_TRUE(folderNames(tree.root()).empty());
}

TEST_F(Wipe, TakenTemporaryNamesAreNeverReplaced)
{
    // Every name the wipe could draw exists, so both renames fail: the file
    // is overwritten and deleted under its own name, and the others stay.
    for (int number = 0; number <= 4999; ++number)
        tree.writeFile("$TMP" + std::to_string(number) + ".tmp", std::to_string(number));
    const platform::NativePath file = tree.makeFile("thumbs.db", 5000);

    const FileEventRecorder recorder;
    EXPECT_TRUE(WipeFile(file, 3, controls));
    EXPECT_EQ(recorder.writeCount(), 8u);
    EXPECT_FALSE(nameExists(file));
    EXPECT_EQ(folderNames(tree.root()).size(), 5000u);
    for (int number = 0; number <= 4999; ++number)
        ASSERT_EQ(tree.readFile("$TMP" + std::to_string(number) + ".tmp"), std::to_string(number));
}

class WipeFailingDelete : public Wipe, public ::testing::WithParamInterface<std::string> {};

TEST_P(WipeFailingDelete, FileIsPutBackUnderItsTrimmedNameOverwrittenWithOnes)
{
    const platform::NativePath file = tree.makeFile("thumbs.db", 5000);
    // The name as given, blanks and all, around the file's full path.
    std::string given = GetParam();
    given.replace(given.find("thumbs.db"), 9, file);
    // Every delete fails, as on a filesystem that refuses it after the renames.
    platform::injectDeleteFaultsForTesting([](const platform::NativePath &) { return EPERM; });
    const bool deleted = WipeFile(given, 3, controls);
    platform::injectDeleteFaultsForTesting({});

    EXPECT_FALSE(deleted);
    EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"thumbs.db"});
    EXPECT_EQ(tree.readFile("thumbs.db"), std::string(5000, '\xFF'));
}

INSTANTIATE_TEST_SUITE_P(Names, WipeFailingDelete, ::testing::Values("thumbs.db", "  thumbs.db\t "));

} // namespace
