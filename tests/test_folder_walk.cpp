// The folder walk without the window: the name mask, trees deeper than the
// open-file limit and than the longest path one system call takes walked in
// full, in depth-first order, the steps at each entry, folders that list
// without end and folders that cannot be read.

#include "core/FolderScan.h"
#include "helpers/EndlessFolderCounters.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using core::FoundFile;
using core::MatchesMask;
using core::WalkFolders;
using core::WalkHooks;

// A chain of folders "d/d/d/..." below a fresh temporary folder. Level 0 is
// the top; a level in `fileLevels` holds a thumbs.db, one in `sideLevels` a
// folder "s" beside "d" holding one. The chain is made and removed one level
// at a time relative to open folders, since its paths outgrow what a single
// system call takes. It lies in shared memory where there is some: removing
// thousands of nested folders from a disk mounted with discard takes minutes.
class FolderChain {
public:
    FolderChain(int depth, const std::set<int> &fileLevels, const std::set<int> &sideLevels)
    {
        std::string pattern =
            (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/kestrune-walk-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        root_ = pattern + "/";
        int folder = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string relative;
        for (int level = 0; folder >= 0; ++level) {
            if (fileLevels.count(level) != 0) {
                makeFile(folder, "thumbs.db");
                expected_.push_back(root_ + relative + "thumbs.db");
            }
            if (sideLevels.count(level) != 0 && ::mkdirat(folder, "s", 0755) == 0) {
                const int side = ::openat(folder, "s", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                makeFile(side, "thumbs.db");
                ::close(side);
                expected_.push_back(root_ + relative + "s/thumbs.db");
            }
            const int below = level < depth && ::mkdirat(folder, "d", 0755) == 0
                                  ? ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : -1;
            ::close(folder);
            folder = below;
            relative += "d/";
        }
    }

    ~FolderChain()
    {
        if (root_.empty())
            return;
        // Down to the deepest folder holding one descriptor at a time, then up
        // through "..", emptying each level on the way.
        int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int levels = 0;
        for (int below; folder >= 0 && (below = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;
             ++levels) {
            ::close(folder);
            folder = below;
        }
        for (; folder >= 0 && levels >= 0; --levels) {
            ::unlinkat(folder, "s/thumbs.db", 0);
            ::unlinkat(folder, "s", AT_REMOVEDIR);
            ::unlinkat(folder, "thumbs.db", 0);
            ::unlinkat(folder, "d", AT_REMOVEDIR);
            const int above = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = above;
        }
        if (folder >= 0)
            ::close(folder);
        ::rmdir(root_.c_str());
    }

    FolderChain(const FolderChain &) = delete;
    FolderChain &operator=(const FolderChain &) = delete;

    const std::string &root() const { return root_; }
    const std::vector<std::string> &expected() const { return expected_; }

private:
    static void makeFile(int folder, const char *name)
    {
        const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }

    std::string root_;
    std::vector<std::string> expected_;
};

// The names a folder lists, "." and ".." too, in the order it lists them.
std::vector<std::string> namesInListingOrder(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *listing = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(listing))
            names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    return names;
}

std::string folderOf(const std::string &path)
{
    return path.substr(0, path.rfind('/') + 1);
}

bool within(const std::string &path, const std::string &folder)
{
    return path.compare(0, folder.size(), folder) == 0;
}

// The deepest folder holding both paths.
std::string commonFolder(const std::string &a, const std::string &b)
{
    const std::size_t same =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    return folderOf(a.substr(0, same));
}

// Depth first, a folder's own files before those below it: no file comes
// after a file of a folder below its own, and the files below any folder
// come in one unbroken run.
void expectDepthFirstOrder(const std::vector<std::string> &found)
{
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (std::size_t j = i + 1; j < found.size(); ++j) {
            const std::string folderI = folderOf(found[i]);
            const std::string folderJ = folderOf(found[j]);
            EXPECT_FALSE(folderI != folderJ && within(folderI, folderJ))
                << found[j].size() << "-byte path comes after one below its folder";
            const std::string both = commonFolder(found[i], found[j]);
            for (std::size_t k = i + 1; k < j; ++k)
                EXPECT_TRUE(within(found[k], both)) << "a subtree's files are split";
        }
    }
}

std::vector<std::string> walk(const std::string &root)
{
    std::vector<std::string> found;
    WalkHooks hooks;
    hooks.onFile = [&found](const FoundFile &file) { found.push_back(file.listed.path); };
    WalkFolders(root, "thumbs.db", true, hooks);
    return found;
}

struct DeepTree {
    const char *name;
    int depth;
    rlim_t openFileLimit; // 0: the limit the test runs with
};

class DeepTrees : public ::testing::TestWithParam<DeepTree> {};

TEST_P(DeepTrees, EveryFileIsFoundInDepthFirstOrder)
{
    const DeepTree tree = GetParam();
    // Files at the top, every so often on the way down and at the bottom;
    // side folders make the walk come back up to folders it let go of.
    std::set<int> fileLevels{0, tree.depth};
    std::set<int> sideLevels;
    for (int level = 1; level < tree.depth; level += std::max(1, tree.depth / 20))
        fileLevels.insert(level);
    for (int level = 2; level < tree.depth; level += std::max(1, tree.depth / 5))
        sideLevels.insert(level);
    const FolderChain chain(tree.depth, fileLevels, sideLevels);
    ASSERT_FALSE(chain.root().empty());
    ASSERT_EQ(chain.expected().size(), fileLevels.size() + sideLevels.size()) << "the tree could not be made";

    std::vector<std::string> found;
    {
        const testsupport::OpenFileLimit limit(tree.openFileLimit != 0 ? tree.openFileLimit : RLIM_INFINITY);
        found = walk(chain.root());
    }
    std::vector<std::string> sortedFound = found;
    std::vector<std::string> expected = chain.expected();
    std::sort(sortedFound.begin(), sortedFound.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedFound.size(), expected.size());
    EXPECT_TRUE(sortedFound == expected) << "found " << found.size() << " of " << expected.size() << " files";
    expectDepthFirstOrder(found);
}

INSTANTIATE_TEST_SUITE_P(FolderWalk, DeepTrees,
                         ::testing::Values(
                             // Deeper than the descriptors the process may hold.
                             DeepTree{"DeeperThanTheOpenFileLimit", 300, 64},
                             // Far deeper than PATH_MAX allows in one call,
                             // and than a walk by recursion has stack for.
                             DeepTree{"DeeperThanPathMax", 20000, 0}),
                         [](const ::testing::TestParamInfo<DeepTree> &param) { return param.param.name; });

// --- the name mask -------------------------------------------------------------

struct MaskCase {
    const char *name;
    const char *mask;
    bool matches;
};

class NameMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(NameMask, MatchesAsTheFileSearchCompares)
{
    EXPECT_EQ(MatchesMask(GetParam().name, GetParam().mask), GetParam().matches)
        << "'" << GetParam().name << "' against '" << GetParam().mask << "'";
}

INSTANTIATE_TEST_SUITE_P(, NameMask,
                         ::testing::Values(MaskCase{"thumbs.db", "thumbs.db", true},      //
                                           MaskCase{"THUMBS.DB", "thumbs.db", true},      // ASCII case ignored
                                           MaskCase{"Thumbs.db", "THUMBS.DB", true},      // on either side
                                           MaskCase{"thumbs.db.bak", "thumbs.db", false}, // whole names only
                                           MaskCase{"my thumbs.db", "thumbs.db", false},  //
                                           MaskCase{"thumbs.d", "thumbs.db", false},  // a name shorter than the mask
                                           MaskCase{"", "thumbs.db", false},          //
                                           MaskCase{"thumbsXdb", "thumbs.db", false}, // '.' is no wildcard
                                           MaskCase{"thumbsXdb", "thumbs?db", true},  // '?' takes one character
                                           MaskCase{"thumbsdb", "thumbs?db", false},  // and never none
                                           MaskCase{"anything", "*", true},           //
                                           MaskCase{"", "*", true},                   // '*' takes none too
                                           MaskCase{"", "", true},                    //
                                           MaskCase{"x", "", false},                  //
                                           MaskCase{"thumbs.db", "*.DB", true},       //
                                           MaskCase{"thumbs.db", "t*s.d*", true},     //
                                           MaskCase{"abcbc", "a*bc", true},  // the star must give back what it took
                                           MaskCase{"abcbd", "a*bc", false}, //
                                           MaskCase{"aXbYc", "a*b*c", true}, //
                                           MaskCase{"thumbs.db", "thumbs.db**", true}, // trailing stars take nothing
                                           MaskCase{"\xC9t\xE9", "\xE9t\xE9",
                                                    false}, // bytes beyond ASCII compare exactly
                                           MaskCase{"\xE9t\xE9", "\xE9T\xE9", true}));

// --- the steps at each entry ------------------------------------------------------

// What a walk over `folder` (a path ending in '/') tells its caller, as the
// two passes over each folder take its entries in the order it lists them:
// "folder" as it enters one; "step" and "file PATH" for each matching file;
// then "step" for each entry that is not hidden, "." and ".." included, each
// sub-folder's own steps following its step.
void expectSteps(const std::string &folder, std::vector<std::string> &steps)
{
    steps.push_back("folder");
    const std::vector<std::string> names = namesInListingOrder(folder);
    const auto isFolder = [&folder](const std::string &name) {
        struct stat info {};
        return ::stat((folder + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    for (const std::string &name : names) {
        if (!isFolder(name) && MatchesMask(name, "thumbs.db")) {
            steps.push_back("step");
            steps.push_back("file " + folder + name);
        }
    }
    for (const std::string &name : names) {
        const bool dots = name == "." || name == "..";
        if (name.front() == '.' && !dots)
            continue;
        steps.push_back("step");
        if (!dots && isFolder(name))
            expectSteps(folder + name + "/", steps);
    }
}

// The walk keeps of a folder only its matching files and the sub-folders it
// may enter, yet handles events and runs the hook between entries before
// every entry of both passes, at the same places among the rows and the
// folders entered as when it kept every entry.
TEST(WalkSteps, EveryEntryOfBothPassesIsAStepInListingOrder)
{
    testsupport::TempTree tree;
    for (int i = 0; i < 40; ++i)
        tree.makeFile("plain" + std::to_string(i) + ".jpg", 1);
    for (const char *file : {"thumbs.db", "THUMBS.DB", ".hidden.jpg", "a/thumbs.db", "a/x.txt", "a/y.txt",
                             "a/deep/deeper/Thumbs.db", "a/deep/z.txt", ".cache/thumbs.db", "c/.thumbs/thumbs.db"})
        tree.makeFile(file, 1);
    tree.makeFolder("b");
    tree.makeFolder("thumbs.db.folder/thumbs.db");
    std::vector<std::string> expected;
    expectSteps(tree.root(), expected);

    std::vector<std::string> steps;
    WalkHooks hooks;
    hooks.onFolder = [&steps] { steps.push_back("folder"); };
    hooks.betweenEntries = [&steps] { steps.push_back("step"); };
    hooks.onFile = [&steps](const FoundFile &file) { steps.push_back("file " + file.listed.path); };
    int pumps = 0;
    hooks.pumpEvents = [&pumps] { ++pumps; };
    WalkFolders(tree.root(), "thumbs.db", true, hooks);
    EXPECT_EQ(steps, expected);
    EXPECT_GE(pumps, static_cast<int>(std::count(steps.begin(), steps.end(), "step")));
}

// --- a folder that lists without end ----------------------------------------

// The memory this process holds in RAM.
std::size_t residentBytes()
{
    std::size_t pages = 0;
    std::size_t resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu %zu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The filesystem of tests/helpers/EndlessFolderFs.cpp, mounted on an empty
// folder while the object lives: endless/ lists files without end, failing/
// lists thumbs.db and sub/ and then fails with EIO. It is unmounted and its
// program ended on every way out. `skipReason` tells why it could not be
// mounted (no libfuse3 at build time, no FUSE device, no right to mount).
class EndlessFolderMount {
public:
    explicit EndlessFolderMount(std::string mountPoint)
        : mountPoint_(std::move(mountPoint))
    {
#ifndef KESTRUNE_ENDLESS_FOLDER_FS
        skipReason_ = "built without libfuse3 (libfuse3-dev)";
#else
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skipReason_ = std::string("FUSE cannot be used here: /dev/fuse: ") + std::strerror(errno);
            return;
        }
        char name[] = "/tmp/kestrune-fuse-counters-XXXXXX";
        const int file = ::mkstemp(name);
        if (file < 0 || ::ftruncate(file, sizeof(EndlessFolderCounters)) != 0) {
            skipReason_ = std::string("no file for the filesystem's counts: ") + std::strerror(errno);
            if (file >= 0)
                ::close(file);
            return;
        }
        countersPath_ = name;
        void *mapped = ::mmap(nullptr, sizeof(EndlessFolderCounters), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        ::close(file);
        if (mapped == MAP_FAILED) {
            skipReason_ = std::string("the counts could not be mapped: ") + std::strerror(errno);
            return;
        }
        counters_ = static_cast<EndlessFolderCounters *>(mapped);
        testsupport::ChildLaunch launch;
        launch.arguments = {mountPoint_, countersPath_, "-o", "ro"};
        program_ = std::make_unique<testsupport::ChildProgram>(KESTRUNE_ENDLESS_FOLDER_FS, launch);
        const bool up = testsupport::eventually([this] { return counters_->mounted != 0 || programEnded(); });
        if (!up || counters_->mounted == 0) {
            const testsupport::ChildResult ended = stopProgram();
            skipReason_ = "FUSE could not be mounted here (" +
                          (up ? "status " + std::to_string(ended.status) : std::string("no answer")) +
                          "): " + ended.err;
        }
#endif
    }

    ~EndlessFolderMount()
    {
        if (program_) {
            if (counters_ != nullptr && counters_->mounted != 0)
                unmount();
            stopProgram();
        }
        if (counters_ != nullptr)
            ::munmap(counters_, sizeof(EndlessFolderCounters));
        if (!countersPath_.empty())
            ::unlink(countersPath_.c_str());
    }

    EndlessFolderMount(const EndlessFolderMount &) = delete;
    EndlessFolderMount &operator=(const EndlessFolderMount &) = delete;

    const std::string &skipReason() const
    {
        return skipReason_;
    }
    std::string path(const std::string &relative) const
    {
        return mountPoint_ + "/" + relative;
    }
    const EndlessFolderCounters &counters() const
    {
        return *counters_;
    }

    // True once every open of endless/ has been closed again.
    bool endlessClosed() const
    {
        return counters_->releases == counters_->opens;
    }

private:
    bool programEnded() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(program_->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid != 0;
    }

    // Lazily, so that a reader still inside the filesystem does not keep it
    // mounted; without the right to unmount, through fusermount3.
    void unmount() const
    {
        if (::umount2(mountPoint_.c_str(), MNT_DETACH) == 0)
            return;
        testsupport::ChildLaunch launch;
        launch.arguments = {"-u", "-z", mountPoint_};
        testsupport::runChild("/usr/bin/fusermount3", launch);
    }

    testsupport::ChildResult stopProgram()
    {
        ::kill(program_->pid(), SIGTERM);
        testsupport::ChildResult ended = program_->finish();
        program_.reset();
        return ended;
    }

    std::string mountPoint_;
    std::string countersPath_;
    EndlessFolderCounters *counters_ = nullptr;
    std::unique_ptr<testsupport::ChildProgram> program_;
    std::string skipReason_;
};

class EndlessFolder : public ::testing::Test {
protected:
    testsupport::TempTree tree;
};

// Stop while the walk waits for a folder that lists on and on: the reader
// stops reading it and closes it, and until then the walk has kept nothing of
// the files that do not match.
TEST_F(EndlessFolder, StopEndsItsReadAndItsListingCostsNoMemory)
{
    const EndlessFolderMount mount(tree.makeFolder("mnt"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    const EndlessFolderCounters &counts = mount.counters();
    constexpr std::uint64_t kMeasuredFrom = 50000;
    constexpr std::uint64_t kStoppedAt = 250000;
    std::size_t residentAtFirst = 0;
    std::size_t residentAtStop = 0;
    WalkHooks hooks;
    hooks.stopRequested = [&] {
        const std::uint64_t listed = counts.entriesListed;
        if (residentAtFirst == 0 && listed >= kMeasuredFrom)
            residentAtFirst = residentBytes();
        if (residentAtFirst == 0 || listed < kStoppedAt)
            return false;
        residentAtStop = residentBytes();
        return true;
    };
    WalkFolders(mount.path("endless"), "thumbs.db", true, hooks);
    const std::uint64_t listedAtReturn = counts.entriesListed;
    ASSERT_NE(residentAtStop, 0u) << "the walk ended before it was stopped, after " << listedAtReturn << " entries";
    const std::size_t growth = residentAtStop > residentAtFirst ? residentAtStop - residentAtFirst : 0;
    EXPECT_LT(growth, std::size_t{8} << 20) << "the walk grew by " << growth << " bytes while the folder listed "
                                            << kStoppedAt - kMeasuredFrom << " files more that do not match";
    EXPECT_TRUE(testsupport::eventually([&mount] { return mount.endlessClosed(); }))
        << "still reading: " << counts.entriesListed - listedAtReturn << " entries listed since the walk returned";
    EXPECT_LT(counts.entriesListed - listedAtReturn, 50000u) << "read on after the walk returned";
}

// A folder on another filesystem is passed over with -x: its sub-folder,
// read ahead meanwhile, is read no further, long before the walk ends.
TEST_F(EndlessFolder, ASubFolderOfAFolderPassedOverIsReadNoFurther)
{
    tree.makeFolder("p");
    tree.makeFolder("q");
    // The second pass over the root takes its entries ("." and ".." too) in
    // the order it lists them: the filesystem goes on the first of the two
    // folders, so that the walk takes another entry after passing it over.
    const std::vector<std::string> order = namesInListingOrder(tree.root());
    const auto mounted =
        std::find_if(order.begin(), order.end(), [](const std::string &name) { return name == "p" || name == "q"; });
    ASSERT_EQ(order.size(), 4u);
    const EndlessFolderMount mount(tree.path(*mounted));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    const EndlessFolderCounters &counts = mount.counters();
    const auto mountedStep = static_cast<int>(mounted - order.begin()) + 1;
    int step = 0;
    bool readAhead = false;
    bool closedBeforeTheNextStep = false;
    WalkHooks hooks;
    hooks.stayOnFilesystem = true;
    hooks.betweenEntries = [&] {
        if (++step == mountedStep) // the walk takes the mounted folder next
            readAhead = testsupport::eventually([&counts] { return counts.entriesListed >= 10000; });
        else if (step == mountedStep + 1) // and has passed it over
            closedBeforeTheNextStep = testsupport::eventually([&mount] { return mount.endlessClosed(); });
    };
    WalkFolders(tree.root(), "thumbs.db", true, hooks);
    ASSERT_TRUE(readAhead) << "endless/ was not read ahead";
    EXPECT_GT(step, mountedStep);
    EXPECT_TRUE(closedBeforeTheNextStep) << "endless/ is still being read: " << counts.entriesListed << " entries";
}

// --- folders that cannot be read ---------------------------------------------

// What a walk told its caller, in order: "file PATH" for each match and
// "unreadable PATH REASON" for each folder it could not read; every call
// made on the walk's own thread.
struct WalkReport {
    std::vector<std::string> events;
    bool onTheWalksThread = true;
};

WalkReport reportOf(const std::string &root, WalkHooks hooks)
{
    WalkReport report;
    const std::thread::id walking = std::this_thread::get_id();
    hooks.onFile = [&report, walking](const FoundFile &file) {
        report.onTheWalksThread = report.onTheWalksThread && std::this_thread::get_id() == walking;
        report.events.push_back("file " + file.listed.path);
    };
    hooks.onUnreadableFolder = [&report, walking](const platform::NativePath &folder, platform::SystemError reason) {
        report.onTheWalksThread = report.onTheWalksThread && std::this_thread::get_id() == walking;
        report.events.push_back("unreadable " + folder + " " + std::to_string(reason.code()));
    };
    WalkFolders(root, "thumbs.db", true, hooks);
    return report;
}

// The report of a walk over `root`, whose sub-folders each hold a thumbs.db
// but those in `unreadable`, which the walk cannot read for the reason
// given: the root's sub-folders in the order the root lists them.
std::vector<std::string> expectedReport(const std::string &root, const std::map<std::string, int> &unreadable)
{
    std::vector<std::string> events;
    for (const std::string &name : namesInListingOrder(root)) {
        if (name.front() == '.')
            continue;
        const auto reason = unreadable.find(name);
        events.push_back(reason == unreadable.end()
                             ? "file " + root + name + "/thumbs.db"
                             : "unreadable " + root + name + "/ " + std::to_string(reason->second));
    }
    return events;
}

// The effective user of the whole process, for as long as the object lives.
class EffectiveUser {
public:
    explicit EffectiveUser(uid_t user)
        : changed_(::seteuid(user) == 0)
    {}
    ~EffectiveUser()
    {
        if (changed_ && ::seteuid(0) != 0)
            std::abort(); // every later test would run with the wrong rights
    }
    EffectiveUser(const EffectiveUser &) = delete;
    EffectiveUser &operator=(const EffectiveUser &) = delete;

    bool changed() const { return changed_; }

private:
    bool changed_;
};

TEST(UnreadableFolders, EachIsToldWithItsReasonInWalkOrder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to read the tree as another user who may not enter some of it";
    testsupport::TempTree tree;
    for (const char *name : {"a", "locked", "b", "shut", "c", ".hidden"})
        tree.makeFile(std::string(name) + "/thumbs.db", 1);
    tree.makeFile("a/inner/thumbs.db", 1);
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    for (const char *name : {"locked", "shut", ".hidden", "a/inner"})
        ASSERT_EQ(::chmod(tree.path(name).c_str(), 0), 0);
    std::vector<std::string> expected;
    for (std::string &event : expectedReport(tree.root(), {{"locked", EACCES}, {"shut", EACCES}})) {
        expected.push_back(event);
        // a/ is entered, and its own file found before its unreadable inner/.
        if (event == "file " + tree.root() + "a/thumbs.db")
            expected.push_back("unreadable " + tree.root() + "a/inner/ " + std::to_string(EACCES));
    }

    WalkReport report;
    {
        const EffectiveUser nobody(65534);
        ASSERT_TRUE(nobody.changed()) << std::strerror(errno);
        report = reportOf(tree.root(), {});
    }
    EXPECT_EQ(report.events, expected);
    EXPECT_TRUE(report.onTheWalksThread);
}

TEST(UnreadableFolders, AFolderRemovedBetweenItsListingAndItsReadIsTold)
{
    testsupport::TempTree tree;
    for (const char *name : {"a", "gone", "b"})
        tree.makeFile(std::string(name) + "/thumbs.db", 1);
    const std::vector<std::string> expected = expectedReport(tree.root(), {{"gone", ENOENT}});
    WalkHooks hooks;
    hooks.beforeFolderRead = [&tree](const std::string &name) {
        if (name != "gone")
            return;
        std::remove(tree.path("gone/thumbs.db").c_str());
        ::rmdir(tree.path("gone").c_str());
    };
    const WalkReport report = reportOf(tree.root(), hooks);
    EXPECT_EQ(report.events, expected);
    EXPECT_TRUE(report.onTheWalksThread);
}

TEST(UnreadableFolders, AFolderThatCannotBeFoundAtAllIsTold)
{
    testsupport::TempTree tree;
    const WalkReport report = reportOf(tree.path("missing"), {});
    EXPECT_EQ(report.events,
              std::vector<std::string>{"unreadable " + tree.path("missing/") + " " + std::to_string(ENOENT)});
}

// A listing that fails part-way: what was listed before the failure is
// walked, and the folder is told with the reason.
TEST_F(EndlessFolder, AFolderWhoseListingFailsIsToldAndWhatItListedIsWalked)
{
    const EndlessFolderMount mount(tree.makeFolder("mnt"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    int folders = 0;
    WalkHooks hooks;
    hooks.onFolder = [&folders] { ++folders; };
    const WalkReport report = reportOf(mount.path("failing"), hooks);
    EXPECT_EQ(report.events,
              (std::vector<std::string>{"unreadable " + mount.path("failing/") + " " + std::to_string(EIO),
                                        "file " + mount.path("failing/thumbs.db")}));
    EXPECT_EQ(folders, 2) << "failing/ and its sub/ are entered";
}

} // namespace
