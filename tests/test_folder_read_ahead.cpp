// The folder read-ahead: folders handed out in the walk's order whichever read ends first, places in that order as
// byte strings, a folder read under two
// names, leaving it during a slow read, the bounds on what is read ahead, trees wider than the open-file limit, and
// the pool's size from the processors the process may use.

#include "core/FolderReadAhead.h"
#include "core/FolderScan.h"
#include "platform/Processors.h"
#include "platform/posix/CpuQuota.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sched.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using core::FolderReadAhead;
using core::ReadAheadPolicy;
using core::ReadAheadSettings;

// Something a reading thread waits for, given by the test; the wait gives up
// after a few seconds so that a read-ahead that reads one folder at a time
// still ends (and fails the test) rather than hanging.
class Latch {
public:
    void open()
    {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool waitOpen()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// What a read-ahead of the tree at `root` is asked to read: thumbs.db in any
// case, every sub-folder, each read preceded by `beforeRead`.
ReadAheadSettings settingsFor(std::function<void(const std::string &)> beforeRead, ReadAheadPolicy policy = {})
{
    ReadAheadSettings settings;
    settings.mask = "thumbs.db";
    settings.beforeFolderRead = std::move(beforeRead);
    settings.policy = policy;
    return settings;
}

// Takes the folders of a read-ahead as the walk does: the top folder, then,
// depth first, the sub-folders of each folder entered in the order its
// listing gives them. A folder is entered unless it was entered already.
// `beforeTake` runs before each take.
class Taker {
public:
    explicit Taker(
        FolderReadAhead &readAhead, std::function<void()> beforeTake = [] {})
        : readAhead_(readAhead)
        , beforeTake_(std::move(beforeTake))
    {}

    // The files handed out, as the walk forms their paths below `root` (a
    // folder ending in '/'), in the order they were handed out.
    std::vector<std::string> takeAll(const std::string &root)
    {
        take(root, "");
        return std::move(files_);
    }

private:
    void take(const std::string &path, const std::string &name)
    {
        beforeTake_();
        FolderReadAhead::Next next = readAhead_.take(
            name, [] { return true; },
            [this](const platform::FolderInfo &folder) { return entered_.insert(folder.id).second; });
        if (next.outcome != FolderReadAhead::Outcome::Entered)
            return;
        for (const platform::FolderEntry &file : next.contents.matches)
            files_.push_back(path + file.name);
        for (const core::SubFolder &subFolder : next.contents.subFolders)
            take(path + subFolder.name + "/", subFolder.name);
    }

    FolderReadAhead &readAhead_;
    std::function<void()> beforeTake_;
    std::unordered_set<platform::FileIdentity, platform::FileIdentityHash> entered_;
    std::vector<std::string> files_;
};

// What a read-ahead of `root` with the given settings hands out, taken to the end.
std::vector<std::string> handedOut(const std::string &root, ReadAheadSettings settings)
{
    FolderReadAhead readAhead(root, std::move(settings));
    return Taker(readAhead).takeAll(root);
}

// What one reader hands out: the walk's order, each folder read in turn.
std::vector<std::string> handedOutByOneReader(const std::string &root,
                                              std::function<void(const std::string &)> beforeRead = {})
{
    ReadAheadPolicy one;
    one.readers = 1;
    return handedOut(root, settingsFor(std::move(beforeRead), one));
}

// Several readers, each taking one folder at a time, so that a read the test
// holds up holds up no other.
ReadAheadPolicy oneFolderAtATime()
{
    ReadAheadPolicy policy;
    policy.fastBatch = 1;
    return policy;
}

// --- the walk's order, whichever read ends first ----------------------------------------------

TEST(SlowFolderReads, ReadsRunAtOnceAndRowsKeepTheirOrder)
{
    testsupport::TempTree tree;
    for (const char *top : {"a", "b", "c", "d"}) {
        for (const char *below : {"", "x/", "x/y/", "z/"})
            tree.makeFile(std::string(top) + "/" + below + "thumbs.db", 1);
    }
    const std::vector<std::string> expected = handedOutByOneReader(tree.root());
    ASSERT_EQ(expected.size(), 16u);

    // Every read of a top folder waits until another one is being read too,
    // and the deeper the folder the sooner its read ends, so reads finish in
    // another order than the walk takes them.
    struct Reads {
        std::mutex mutex;
        int inside = 0;
        int mostAtOnce = 0;
        Latch two;
    };
    auto reads = std::make_shared<Reads>();
    const auto slowly = [reads](const std::string &name) {
        {
            const std::lock_guard lock(reads->mutex);
            reads->mostAtOnce = std::max(reads->mostAtOnce, ++reads->inside);
            if (reads->inside >= 2)
                reads->two.open();
        }
        if (name.size() == 1 && name != "x" && name != "y" && name != "z")
            reads->two.waitOpen();
        std::this_thread::sleep_for(std::chrono::milliseconds(name == "a" || name == "b" ? 20 : 1));
        const std::lock_guard lock(reads->mutex);
        --reads->inside;
    };
    EXPECT_EQ(handedOut(tree.root(), settingsFor(slowly, oneFolderAtATime())), expected);
    const std::lock_guard lock(reads->mutex);
    EXPECT_GE(reads->mostAtOnce, 2) << "folders were read one at a time";
}

// --- one folder under two names ---------------------------------------------------------------

// One folder outside the walked tree reached through two links, "one" and
// "two", in different branches, beside ordinary folders and a cycle: the
// folder's files belong under whichever link the walk meets first, and under
// no other.
class TwoLinksToOneFolder : public ::testing::Test {
protected:
    TwoLinksToOneFolder()
    {
        tree.makeFile("shared/thumbs.db", 1);
        tree.makeFile("shared/inner/Thumbs.db", 1);
        for (const char *top : {"a", "b", "c", "d", "e"}) {
            tree.makeFile(std::string("walked/") + top + "/thumbs.db", 1);
            tree.makeFile(std::string("walked/") + top + "/x/thumbs.db", 1);
        }
        tree.makeLink("walked/a/one", "../../shared");
        tree.makeLink("walked/d/x/two", "../../../shared");
        tree.makeLink("walked/c/up", "..");
    }
    std::string root() const { return tree.path("walked/"); }

    testsupport::TempTree tree;
};

// The folder is read under both names, but its sub-folders are read once, as
// those of the name read first, and handed out under the name the walk meets
// first.
TEST_F(TwoLinksToOneFolder, RowsComeInTheOrderOfASingleReaderWhenTheFirstLinkReadsLast)
{
    // The order of one reader, and which link it reads first.
    std::vector<std::string> readOrder;
    const std::vector<std::string> expected =
        handedOutByOneReader(root(), [&readOrder](const std::string &name) { readOrder.push_back(name); });
    const auto first = std::find_if(readOrder.begin(), readOrder.end(),
                                    [](const std::string &name) { return name == "one" || name == "two"; });
    ASSERT_NE(first, readOrder.end());
    const std::string early = *first;
    ASSERT_EQ(std::count(expected.begin(), expected.end(),
                         root() + (early == "one" ? "a/one/" : "d/x/two/") + "inner/Thumbs.db"),
              1);

    // Now the link the walk meets first is read only once the other one has
    // been read (its sub-folder is being read): the folder is seen first
    // under the later name.
    struct Reads {
        Latch lateRead;
        std::atomic<bool> seenLateFirst{false};
        std::atomic<int> inner{0};
    };
    auto reads = std::make_shared<Reads>();
    const auto lateFirst = [reads, early](const std::string &name) {
        if (name == "inner") {
            ++reads->inner;
            reads->lateRead.open();
        }
        if (name == early)
            reads->seenLateFirst = reads->lateRead.waitOpen();
    };
    EXPECT_EQ(handedOut(root(), settingsFor(lateFirst, oneFolderAtATime())), expected);
    EXPECT_TRUE(reads->seenLateFirst) << "the link the walk meets first was read first";
    EXPECT_EQ(reads->inner, 1) << "the folder's sub-folders were read under both names";
}

// --- leaving a slow read ------------------------------------------------------------------------

TEST(SlowFolderReads, StopDuringASlowReadReturnsWithoutWaitingForIt)
{
    testsupport::TempTree tree;
    tree.makeFile("thumbs.db", 1);
    tree.makeFile("slow/thumbs.db", 1);
    struct Read {
        std::atomic<bool> begun{false};
        std::atomic<bool> ended{false};
        Latch release;
    };
    auto read = std::make_shared<Read>();
    // Held by the read-ahead's state, which every reader holds: it goes once
    // the last reader has let go.
    auto readersHold = std::make_shared<int>(0);
    std::vector<std::string> found;
    {
        FolderReadAhead readAhead(tree.root(), settingsFor([read, readersHold](const std::string &name) {
                                      if (name != "slow")
                                          return;
                                      read->begun = true;
                                      read->release.waitOpen();
                                      read->ended = true;
                                  }));
        const auto enterAll = [](const platform::FolderInfo &) { return true; };
        // The walk takes the top folder, then gives up waiting for "slow"
        // (Stop is pressed) while its read hangs, and lets go of the
        // read-ahead; the read is let go only after that.
        FolderReadAhead::Next top = readAhead.take(
            "", [] { return true; }, enterAll);
        ASSERT_EQ(top.outcome, FolderReadAhead::Outcome::Entered);
        ASSERT_EQ(top.contents.subFolders.size(), 1u);
        for (const platform::FolderEntry &file : top.contents.matches)
            found.push_back(tree.root() + file.name);
        const FolderReadAhead::Next slow = readAhead.take(
            "slow", [read] { return !read->begun; }, enterAll);
        EXPECT_EQ(slow.outcome, FolderReadAhead::Outcome::Abandoned);
        for (const platform::FolderEntry &file : slow.contents.matches)
            found.push_back(tree.root() + "slow/" + file.name);
    }
    const bool readStillHanging = !read->ended;
    read->release.open();
    EXPECT_TRUE(readStillHanging) << "the walk waited for the slow read";
    EXPECT_EQ(std::count(found.begin(), found.end(), tree.root() + "slow/thumbs.db"), 0);
    EXPECT_TRUE(testsupport::eventually([&readersHold] { return readersHold.use_count() == 1; }))
        << "a reader still holds the read-ahead's state";
}

// Descriptors this process holds open (those of /proc/self/fd, less the one
// that lists them).
std::size_t openDescriptors()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return 0;
    std::size_t count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    return count - 1;
}

std::vector<std::string> walkWith(const std::string &root, core::WalkHooks hooks)
{
    std::vector<std::string> found;
    hooks.onFile = [&found](const core::FoundFile &file) { found.push_back(file.listed.path); };
    core::WalkFolders(root, "thumbs.db", true, hooks);
    return found;
}

// A tree wide enough that, when the walk stops early, thousands of folders
// have been read ahead and many are kept open for their sub-folders: letting
// go of them runs on after the walk and its readers are gone, and must touch
// nothing of theirs.
TEST(StoppedWalk, LetsGoOfEveryFolderReadAheadAfterItReturns)
{
    testsupport::TempTree tree;
    ASSERT_FALSE(tree.root().empty());
    for (int top = 0; top < 1500; ++top) {
        const std::string name = "t" + std::to_string(top) + "/";
        tree.makeFolder(name + "a");
        tree.makeFolder(name + "b");
    }
    const std::size_t before = openDescriptors();
    int entered = 0;
    core::WalkHooks hooks;
    hooks.onFolder = [&entered] { ++entered; };
    hooks.stopRequested = [&entered] { return entered >= 50; };
    core::WalkFolders(tree.root(), "thumbs.db", true, hooks);
    EXPECT_EQ(entered, 50);
    EXPECT_TRUE(testsupport::eventually([before] { return openDescriptors() <= before; }))
        << openDescriptors() - before << " folders still open";
}

// --- how far the readers run ahead ------------------------------------------------------------

struct Bound {
    const char *name;
    std::size_t folders;        // folders read ahead at most
    std::size_t entries;        // entries kept of folders read ahead, at most before another is read
    std::size_t readers;        // readers at most
    std::size_t batch;          // folders a reader takes at once on a fast disk
    std::size_t filesPerFolder; // each one kept
};

void PrintTo(const Bound &bound, std::ostream *out)
{
    *out << bound.name;
}

class ReadAheadBounds : public ::testing::TestWithParam<Bound> {};

// A top folder of 30 folders, each holding `filesPerFolder` files the mask
// matches. The walk takes the top folder and then waits until the readers
// have read ahead as far as the bounds allow, then takes the rest. (The top
// folder's 30 entries fill the entries bound, so that no folder below it is
// read before the walk has taken it.) Whenever
// a read begins, what was read ahead before it is within the bounds: no more
// than the set number of folders read or being read, and fewer than the set
// number of entries kept of those read. The folder the walk waits for is
// always read, and is not counted: the walk counts a folder it takes before
// it takes it.
TEST_P(ReadAheadBounds, HoldWhateverTheWalkTakes)
{
    const Bound bound = GetParam();
    constexpr int kFolders = 30;
    testsupport::TempTree tree;
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string name = "f" + std::to_string(folder) + "/";
        tree.makeFolder(name);
        for (std::size_t file = 0; file < bound.filesPerFolder; ++file)
            tree.makeFile(name + "file" + std::to_string(file), 1);
    }
    ReadAheadSettings settings;
    settings.mask = "*";
    settings.policy.bufferedFolders = bound.folders;
    settings.policy.bufferedEntries = bound.entries;
    settings.policy.readers = bound.readers;
    settings.policy.fastBatch = bound.batch;
    struct Counts {
        std::atomic<long> begun{0};
        std::atomic<long> taken{0};
        std::atomic<long> mostAhead{0};
        std::atomic<bool> withinBounds{true};
    };
    auto counts = std::make_shared<Counts>();
    const auto entriesPerFolder = static_cast<long>(bound.filesPerFolder);
    settings.beforeFolderRead = [counts, bound, entriesPerFolder](const std::string &) {
        const long ahead = ++counts->begun - counts->taken;
        long most = counts->mostAhead;
        while (ahead > most && !counts->mostAhead.compare_exchange_weak(most, ahead)) {
        }
        if (ahead > static_cast<long>(bound.folders) ||
            entriesPerFolder * (ahead - 1) >= static_cast<long>(bound.entries))
            counts->withinBounds = false;
    };
    // As far as the bounds let the readers run ahead of a walk that waits.
    const long fill = entriesPerFolder == 0
                          ? static_cast<long>(bound.folders)
                          : std::min(static_cast<long>(bound.folders),
                                     (static_cast<long>(bound.entries) + entriesPerFolder - 1) / entriesPerFolder);

    bool filled = false;
    std::vector<std::string> files;
    {
        FolderReadAhead readAhead(tree.root(), std::move(settings));
        Taker taker(readAhead, [&] {
            if (counts->taken == 1)
                filled = testsupport::eventually([&counts, fill] { return counts->begun - counts->taken == fill; });
            ++counts->taken;
        });
        files = taker.takeAll(tree.root());
    }
    EXPECT_TRUE(filled) << "the readers read " << counts->begun - 1 << " folders ahead, not " << fill;
    EXPECT_TRUE(counts->withinBounds) << "a read began with " << counts->mostAhead - 1 << " folders read ahead";
    EXPECT_EQ(counts->begun, kFolders + 1) << "a folder was read twice, or not at all";
    EXPECT_EQ(files.size(), kFolders * bound.filesPerFolder);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, ReadAheadBounds,
                         ::testing::Values(
                             // Folders in flight count: several readers each
                             // taking many folders at once stay within the bound.
                             Bound{"Folders", 6, 30, 4, 16, 0},
                             // A folder's entries count once it is read: one
                             // reader, one folder at a time, 4 entries a folder.
                             Bound{"Entries", 2048, 10, 1, 1, 4}),
                         [](const ::testing::TestParamInfo<Bound> &param) { return param.param.name; });

// --- trees wider than the open-file limit ---------------------------------------

struct WideTree {
    const char *name;
    int width;            // top folders, and sub-folders in each
    rlim_t openFileLimit; // descriptors the whole process may hold
    bool slowReads;       // each read waits a millisecond: the pool grows
};

class WideTrees : public ::testing::TestWithParam<WideTree> {};

// `width` top folders of `width` sub-folders each, every folder holding a
// thumbs.db: far more folders than descriptors, so the readers cannot keep
// open every folder they read ahead, and must let go of those they kept
// rather than pass a folder over.
TEST_P(WideTrees, EveryFileIsFoundInTheOrderOfASingleReader)
{
    const WideTree shape = GetParam();
    testsupport::TempTree tree;
    ASSERT_FALSE(tree.root().empty());
    std::size_t files = 0;
    for (int top = 0; top < shape.width; ++top) {
        const std::string topName = "t" + std::to_string(top) + "/";
        tree.makeFile(topName + "thumbs.db", 1);
        ++files;
        for (int below = 0; below < shape.width; ++below, ++files)
            tree.makeFile(topName + "s" + std::to_string(below) + "/thumbs.db", 1);
    }
    core::WalkHooks single;
    single.readers = 1;
    const std::vector<std::string> expected = walkWith(tree.root(), single);
    ASSERT_EQ(expected.size(), files);

    core::WalkHooks hooks;
    if (shape.slowReads)
        hooks.beforeFolderRead = [](const std::string &) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    std::vector<std::string> found;
    {
        const testsupport::OpenFileLimit limit(shape.openFileLimit);
        found = walkWith(tree.root(), hooks);
    }
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(found == expected) << "found " << found.size() << " of " << expected.size() << " files";
}

INSTANTIATE_TEST_SUITE_P(FolderWalk, WideTrees,
                         ::testing::Values(
                             // Warm reads: a few readers, each taking many folders at once.
                             WideTree{"WiderThanTheOpenFileLimit", 24, 32, false},
                             // Slow reads: the pool grows to many readers, each
                             // holding descriptors of its own while it reads.
                             WideTree{"WiderThanTheOpenFileLimitWithSlowReads", 24, 48, true},
                             // Barely more descriptors than the readers need.
                             WideTree{"NearlyNoDescriptorsLeft", 12, 16, false}),
                         [](const ::testing::TestParamInfo<WideTree> &param) { return param.param.name; });

// --- the pool's size from the processors the process may use ---------------------------------

// Runs `check` on a thread of its own whose affinity allows only the first
// `processors` of those this process may use (threads it starts inherit
// that), and gives what `check` returned, or -1 when there are not that many.
// The test's own thread keeps its affinity.
int onThreadPinnedTo(std::size_t processors, const std::function<int()> &check)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
        static_cast<std::size_t>(CPU_COUNT(&allowed)) < processors)
        return -1;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && static_cast<std::size_t>(taken) < processors; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    }
    int result = 100;
    std::thread([&] {
        if (::sched_setaffinity(0, sizeof pinned, &pinned) == 0)
            result = check();
    }).join();
    return result;
}

// A place's bytes compare as its indices do, index by index, a place before
// those below it, across the lengths one index takes: every sequence of up to
// two indices at the edges of each length, against every other.
TEST(WalkPlaces, CompareAsTheirIndicesDo)
{
    const std::vector<std::uint32_t> edges{0,      1,        0x7F,     0x80,      0xFF,       0x3FFF,
                                           0x4000, 0x1FFFFF, 0x200000, 0xFFFFFFF, 0x10000000, 0xFFFFFFFF};
    std::vector<std::vector<std::uint32_t>> places{{}};
    for (const std::uint32_t first : edges) {
        places.push_back({first});
        for (const std::uint32_t second : edges)
            places.push_back({first, second});
    }
    const auto bytesOf = [](const std::vector<std::uint32_t> &place) {
        std::string bytes;
        for (const std::uint32_t index : place)
            core::AppendWalkPlace(bytes, index);
        return bytes;
    };
    for (const auto &a : places) {
        for (const auto &b : places) {
            const int bytes = bytesOf(a).compare(bytesOf(b));
            EXPECT_EQ(bytes < 0, a < b) << testing::PrintToString(a) << " and " << testing::PrintToString(b);
            EXPECT_EQ(bytes == 0, a == b) << testing::PrintToString(a) << " and " << testing::PrintToString(b);
        }
    }
    for (const std::uint32_t index : edges)
        EXPECT_LE(bytesOf({index}).size(), core::kMostWalkPlaceBytes) << index;
}

TEST(UsableProcessors, AreThoseTheAffinityMaskAllows)
{
    for (const std::size_t processors : {std::size_t{1}, std::size_t{2}}) {
        const int status = onThreadPinnedTo(processors, [] { return static_cast<int>(platform::usableProcessors()); });
        if (status == -1)
            GTEST_SKIP() << "this process may use fewer than " << processors << " processors";
        EXPECT_EQ(status, static_cast<int>(processors));
    }
}

// On a warm disk the walk reads with one reader per processor the process
// may use (at least two), not one per processor of the machine: pinned to
// two, a wide tree is read by two threads at most, however many the machine
// has. (Slow reads, which grow the pool, are set out of reach.)
TEST(UsableProcessors, SizeThePoolWhileReadsAreFast)
{
    testsupport::TempTree tree;
    ASSERT_FALSE(tree.root().empty());
    for (int top = 0; top < 40; ++top) {
        for (int below = 0; below < 5; ++below)
            tree.makeFile("t" + std::to_string(top) + "/s" + std::to_string(below) + "/thumbs.db", 1);
    }
    const std::string root = tree.root();
    const int readers = onThreadPinnedTo(2, [&root] {
        std::mutex mutex;
        std::set<std::thread::id> threads;
        ReadAheadPolicy policy;
        policy.slowRead = std::chrono::hours(1);
        const auto note = [&](const std::string &) {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        };
        const std::size_t files = handedOut(root, settingsFor(note, policy)).size();
        const std::lock_guard lock(mutex);
        return files == 200 ? static_cast<int>(threads.size()) : 102;
    });
    if (readers == -1)
        GTEST_SKIP() << "this process may use fewer than 2 processors";
    EXPECT_GE(readers, 1);
    EXPECT_LE(readers, 2) << "more readers than processors the process may use";
}

// A control group hierarchy as the kernel shows it, made of plain files: the
// groups' quota files, and the process's line of /proc/self/cgroup.
struct Quota {
    const char *name;
    std::vector<std::pair<const char *, const char *>> files; // path below the cgroup root, first line
    const char *ownGroups;                                    // the text of /proc/self/cgroup
    std::optional<std::size_t> processors;
};

void PrintTo(const Quota &quota, std::ostream *out)
{
    *out << quota.name;
}

class CgroupQuotas : public ::testing::TestWithParam<Quota> {};

TEST_P(CgroupQuotas, AllowTheProcessorsOfTheSmallestQuotaAboveTheProcess)
{
    const Quota &quota = GetParam();
    testsupport::TempTree tree;
    ASSERT_FALSE(tree.root().empty());
    for (const auto &[file, line] : quota.files)
        tree.writeFile(file, std::string(line) + "\n");
    EXPECT_EQ(platform::cgroupQuotaProcessors(tree.path("sys"), quota.ownGroups), quota.processors);
}

INSTANTIATE_TEST_SUITE_P(
    UsableProcessors, CgroupQuotas,
    ::testing::Values(
        Quota{"NoQuota", {{"sys/app/cpu.max", "max 100000"}}, "0::/app\n", std::nullopt},
        // A container's limit of 1.5 processors, on the group the process is in.
        Quota{"OwnGroupRoundedUp", {{"sys/app/cpu.max", "150000 100000"}}, "0::/app\n", 2},
        Quota{"UnderOneProcessor", {{"sys/app/cpu.max", "20000 100000"}}, "0::/app\n", 1},
        // A slice above the service caps it more than the service's own.
        Quota{"SmallerAbove",
              {{"sys/slice/cpu.max", "100000 100000"}, {"sys/slice/unit/cpu.max", "300000 100000"}},
              "0::/slice/unit\n",
              1},
        // In a container's cgroup namespace the process's group is the root.
        Quota{"NamespaceRoot", {{"sys/cpu.max", "200000 100000"}}, "0::/\n", 2},
        // v2 beside v1's hierarchies, at unified/.
        Quota{"HybridUnified", {{"sys/unified/app/cpu.max", "300000 100000"}}, "1:cpu,cpuacct:/\n0::/app\n", 3},
        // v1: the cpu controller's own files, under the folder named by its controllers.
        Quota{"VersionOne",
              {{"sys/cpu,cpuacct/app/cpu.cfs_quota_us", "250000"}, {"sys/cpu,cpuacct/app/cpu.cfs_period_us", "100000"}},
              "4:cpu,cpuacct:/app\n3:memory:/app\n",
              3},
        Quota{"VersionOneUnlimited",
              {{"sys/cpu/app/cpu.cfs_quota_us", "-1"}, {"sys/cpu/app/cpu.cfs_period_us", "100000"}},
              "2:cpu:/app\n",
              std::nullopt},
        // A quota on another controller's line is no CPU quota.
        Quota{"OtherController",
              {{"sys/memory/app/cpu.cfs_quota_us", "100000"}, {"sys/memory/app/cpu.cfs_period_us", "100000"}},
              "3:memory:/app\n",
              std::nullopt}),
    [](const ::testing::TestParamInfo<Quota> &param) { return param.param.name; });

} // namespace
