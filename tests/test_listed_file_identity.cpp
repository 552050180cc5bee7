// Delete acts on the listed file alone: not on a new file that got its freed inode number, not through a
// link slipped under its name, and without opening a device or pipe put under its name.

#include "core/FileRemoval.h"
#include "core/FolderScan.h"
#include "platform/FileOps.h"
#include "platform/FolderHandle.h"
#include "support/ChildProgram.h"
#include "support/MountedVolume.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using testsupport::MountedVolume;
using testsupport::TempTree;
using testsupport::VolumeKind;

// The files a real scan lists below the folder, as the rows keep them.
std::vector<platform::ListedFile> scanned(const platform::NativePath &folder)
{
    std::vector<platform::ListedFile> listed;
    core::WalkHooks hooks;
    hooks.onFile = [&listed](const core::FoundFile &file) { listed.push_back(file.listed); };
    core::WalkFolders(folder, "thumbs.db", true, hooks);
    return listed;
}

ino_t inodeOf(const platform::NativePath &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::string wayName(bool wipe)
{
    return wipe ? "Wipe" : "PlainDelete";
}

// --- a freed inode number given to a new file --------------------------------

// Volumes whose filesystem keeps no birth time: ext4 with 128-byte inodes (it
// keeps a generation number) and NTFS through ntfs-3g (FUSE: neither).
class ReusedNumber : public ::testing::TestWithParam<std::tuple<const VolumeKind *, bool>> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to make and mount a volume";
        volume_.emplace(*std::get<0>(GetParam()));
        if (!volume_->skipReason().empty())
            GTEST_SKIP() << volume_->skipReason();
    }
    const MountedVolume &volume() const { return *volume_; }
    bool wipe() const { return std::get<1>(GetParam()); }

private:
    std::optional<MountedVolume> volume_;
};

TEST_P(ReusedNumber, ANewFileThatGotTheListedFilesNumberIsLeftAloneAndItsRowReadsFailed)
{
    const platform::NativePath path = volume().writeFile("b/thumbs.db", "listed");
    const std::vector<platform::ListedFile> listed = scanned(volume().path("b"));
    ASSERT_EQ(listed.size(), 1u);
    bool reused = false;
    for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        volume().writeFile("b/thumbs.db", "NEW");
        reused = inodeOf(path) == listed[0].file.inode;
    }
    if (!reused)
        GTEST_SKIP() << "the filesystem gave the new file another inode number every time";

    EXPECT_FALSE(core::RemoveFile(listed[0], wipe(), core::DeleteControls{}));
    EXPECT_EQ(volume().readFile("b/thumbs.db"), "NEW");
}

TEST_P(ReusedNumber, TheListedFileItselfIsRemoved)
{
    const platform::NativePath path = volume().writeFile("a/Thumbs.db", std::string(10000, 'x'));
    const std::vector<platform::ListedFile> listed = scanned(volume().path("a"));
    ASSERT_EQ(listed.size(), 1u);

    EXPECT_TRUE(core::RemoveFile(listed[0], wipe(), core::DeleteControls{}));
    EXPECT_EQ(inodeOf(path), 0u);
    EXPECT_EQ(testsupport::folderNames(volume().path("a")), std::vector<std::string>{}) << "no temporary name is left";
}

// Where nothing but device and inode is known (ntfs-3g), a file that changed
// after the scan may be a new one under a reused number: it is left, and its
// row reads as failed. ext4 keeps a generation number, which tells.
TEST_P(ReusedNumber, AListedFileChangedAfterTheScanIsRemovedOnlyWhereTheFilesystemTellsFilesApart)
{
    const platform::NativePath path = volume().writeFile("c/thumbs.db", "listed");
    const std::vector<platform::ListedFile> listed = scanned(volume().path("c"));
    ASSERT_EQ(listed.size(), 1u);
    ::sleep(1); // a later change time, also where the filesystem keeps whole seconds
    volume().writeFile("c/thumbs.db", "rewritten");
    const bool toldApart = std::get<0>(GetParam()) == &testsupport::kExt4SmallInodes;

    EXPECT_EQ(core::RemoveFile(listed[0], wipe(), core::DeleteControls{}), toldApart);
    EXPECT_EQ(inodeOf(path) == 0, toldApart);
}

INSTANTIATE_TEST_SUITE_P(
    , ReusedNumber,
    ::testing::Combine(::testing::Values(&testsupport::kExt4SmallInodes, &testsupport::kNtfsThroughFuse),
                       ::testing::Bool()),
    [](const auto &param) { return std::string(std::get<0>(param.param)->name) + wayName(std::get<1>(param.param)); });

// --- the mode change never follows a link slipped under the name --------------

// A folder of the tree seen through a FUSE mirror that waits in every lookup,
// which widens the gap between two steps of a removal to a millisecond, as a
// slow share does. Mounted while the object lives; for root only, as FUSE
// mounts for other users need allow_other.
class SlowMirror {
public:
    SlowMirror(const TempTree &tree, const std::string &folder)
    {
#if !defined(KESTRUNE_SLOW_MIRROR_FS)
        static_cast<void>(tree);
        static_cast<void>(folder);
        skipReason_ = "built without libfuse3 (Debian: libfuse3-dev), which the FUSE mirror needs";
#else
        if (::geteuid() != 0) {
            skipReason_ = "needs root to mount a FUSE file system for another user";
            return;
        }
        mountPoint_ = tree.makeFolder("slow");
        testsupport::ChildLaunch launch;
        launch.arguments = {
            tree.path(folder), mountPoint_, "--delay-us", "1000", "-o", "allow_other,default_permissions"};
        if (const testsupport::ChildResult started = testsupport::runChild(KESTRUNE_SLOW_MIRROR_FS, launch);
            started.status != 0) {
            skipReason_ = "cannot mount the FUSE mirror here: " + started.err;
            return;
        }
        mounted_ = true;
#endif
    }
    ~SlowMirror()
    {
        if (mounted_)
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    SlowMirror(const SlowMirror &) = delete;
    SlowMirror &operator=(const SlowMirror &) = delete;
    const std::string &skipReason() const
    {
        return skipReason_;
    }
    platform::NativePath path(const std::string &name) const
    {
        return mountPoint_ + "/" + name;
    }

private:
    platform::NativePath mountPoint_;
    std::string skipReason_;
    bool mounted_ = false;
};

// As an unprivileged user, a thumbs.db its owner may not even read gets
// write permission before the wipe opens it. Another program of that user
// exchanges the name with a link to an outside file, over and over; the
// outside file's mode must never change. Runs in a child process as
// `nobody`, which exits 0 when the outside file kept its mode through every
// round.
TEST(ModeChange, NeverFollowsALinkSwappedUnderTheName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to hand the folder to nobody and run the removal as that user";
    TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const platform::NativePath shared = tree.makeFolder("shared");
    const platform::NativePath outside = tree.writeFile("outside", "keep my mode");
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(outside.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
    SlowMirror mirror(tree, "shared");
    if (!mirror.skipReason().empty())
        GTEST_SKIP() << mirror.skipReason();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const platform::NativePath name = mirror.path("thumbs.db");
        const platform::NativePath link = mirror.path("link");
        for (int round = 0; round < 40; ++round) {
            ::unlink(name.c_str());
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0000);
            if (fd < 0)
                ::_exit(3);
            ::close(fd);
            ::unlink(link.c_str());
            if (::symlink(outside.c_str(), link.c_str()) != 0)
                ::_exit(3);
            const platform::ListedFile listed = testsupport::listedAsScanned(name);
            std::atomic<bool> done{false};
            std::thread swapper([&] {
                while (!done)
                    ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
            });
            core::RemoveFile(listed, round % 2 == 0, core::DeleteControls{});
            done = true;
            swapper.join();
            struct stat info {};
            if (::stat(outside.c_str(), &info) != 0 || (info.st_mode & 07777) != 0644)
                ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the outside file's mode changed; 3: the case could not be set up";
    EXPECT_EQ(tree.readFile("outside"), "keep my mode");
}

// The same at the platform layer, without a race: once the file is held,
// what its name holds afterwards changes nothing of what the steps act on.
TEST(HeldFile, ActsOnTheHeldFileWhateverItsNameHoldsMeanwhile)
{
    TempTree tree;
    const platform::NativePath path = tree.writeFile("cache/thumbs.db", "listed");
    const platform::NativePath outside = tree.writeFile("outside", "keep");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(outside.c_str(), 0444), 0);
    platform::ReachedFile reached = platform::reachListedFile(testsupport::listedAsScanned(path));
    ASSERT_EQ(reached.state, platform::ListedFileState::Reached);
    platform::HeldFile &held = reached.file;
    ASSERT_EQ(::rename(path.c_str(), tree.path("cache/moved").c_str()), 0);
    tree.makeLink("cache/thumbs.db", outside);
    const auto modeOf = [](const platform::NativePath &file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    };

    {
        const platform::ClearedAttributes cleared = held.clearAttributes();
        EXPECT_EQ(modeOf(tree.path("cache/moved")), 0644u) << "the held file gets its owner's write permission";
        EXPECT_EQ(modeOf(outside), 0444u);
        EXPECT_FALSE(held.atItsName());
        EXPECT_EQ(held.remove().done, false);
        EXPECT_EQ(held.moveTo("elsewhere").done, false);
        EXPECT_TRUE(held.openForOverwrite().isOpen()) << "its data is reached through the held handle";
    }
    EXPECT_EQ(modeOf(tree.path("cache/moved")), 0444u) << "put back through the held handle";
    EXPECT_EQ(modeOf(outside), 0444u);
    EXPECT_EQ(tree.readFile("cache/thumbs.db"), "keep");
    EXPECT_EQ(testsupport::folderNames(tree.path("cache")), (std::vector<std::string>{"moved", "thumbs.db"}));
}

// --- what is under the name is looked at before anything opens it ------------

// Names of the entries of the watched folder that were opened (for reading or
// writing; a look at an entry as itself opens nothing).
class OpenWatch {
public:
    explicit OpenWatch(const platform::NativePath &folder)
        : watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        EXPECT_GE(::inotify_add_watch(watch_.get(), folder.c_str(), IN_OPEN), 0);
    }
    std::vector<std::string> opened()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch_.get(), buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    names.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    platform::UniqueHandle watch_;
};

struct SpecialFileCase {
    const char *name;
    mode_t type;
    bool needsRoot;
};

class SpecialFileUnderTheName : public ::testing::TestWithParam<std::tuple<SpecialFileCase, bool>> {};

// The listed file is moved away and a FIFO or a device node (/dev/null's) is
// put under its name: neither is ever opened, nothing under the name is
// removed, and the row reads failed. Given by its path alone (no listing), the
// name is removed as a name, still without an open.
TEST_P(SpecialFileUnderTheName, IsNeverOpenedAndItsRowReadsFailed)
{
    const auto &[special, wipe] = GetParam();
    if (special.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a device node";
    TempTree tree;
    const platform::NativePath path = tree.writeFile("cache/thumbs.db", "listed");
    const platform::ListedFile listed = scanned(tree.path("cache")).at(0);
    ASSERT_EQ(::rename(path.c_str(), tree.path("cache/moved").c_str()), 0);
    ASSERT_EQ(::mknod(path.c_str(), special.type | 0666, special.type == S_IFCHR ? ::makedev(1, 3) : 0), 0);
    OpenWatch watch(tree.path("cache"));

    EXPECT_FALSE(core::RemoveFile(listed, wipe, core::DeleteControls{}));
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << "it stays";
    EXPECT_EQ(info.st_mode & S_IFMT, special.type);

    EXPECT_TRUE(core::RemoveFile(platform::ListedFile{path, {}, {}, 0}, wipe, core::DeleteControls{}))
        << "by its path, the name is removed";
    EXPECT_EQ(::lstat(path.c_str(), &info), -1);
    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
    EXPECT_EQ(tree.readFile("cache/moved"), "listed");
}

INSTANTIATE_TEST_SUITE_P(, SpecialFileUnderTheName,
                         ::testing::Combine(::testing::Values(SpecialFileCase{"Fifo", S_IFIFO, false},
                                                              SpecialFileCase{"DeviceNode", S_IFCHR, true}),
                                            ::testing::Bool()),
                         [](const auto &param) {
                             return std::string(std::get<0>(param.param).name) + wayName(std::get<1>(param.param));
                         });

} // namespace
