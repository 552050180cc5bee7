// The scan's walk, the delete and the wipe on a real NTFS volume mounted
// through ntfs-3g, with the DOS hidden, system and read-only bits set on
// folders and files.

#include "core/FileRemoval.h"
#include "core/FileWipe.h"
#include "core/FolderScan.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"
#include "support/WipeAt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::TempTree;

// The fixture builds and mounts the volume before each test, or skips the test when the tools or
// the right to mount are lacking. The tests lay out files, mark some with attribute bits by
// running an external tool, then call the core walk or removal on the mounted path and compare
// what is left or found. Bits go on after the files exist, and the open watch starts only after
// both, so that it records the walk alone. A flag set by a successful mount tells the teardown
// whether there is anything to unmount.
constexpr unsigned kReadOnly = 0x1;
constexpr unsigned kHidden = 0x2;
constexpr unsigned kSystem = 0x4;

// The tool's path: on the search path, else in the system folders, which a
// user's search path may lack; empty when it is in neither.
std::string tool(const std::string &name)
{
    // Building a std::string from a null pointer is undefined, so an unset PATH becomes an empty
    // text first.
    std::string folders = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    folders += ":/usr/sbin:/sbin";
    std::istringstream list(folders);
    for (std::string folder; std::getline(list, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        // An unset PATH leaves ":/usr/sbin:/sbin", whose first entry is empty. Without the check
        // that entry would turn "umount" into "/umount" and look in the root folder.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Runs a tool to its end; its error output when it failed, else nothing.
std::optional<std::string> runFailing(const std::string &program, const std::vector<std::string> &arguments)
{
    testsupport::ChildLaunch launch;
    launch.arguments = arguments;
    const testsupport::ChildResult result = testsupport::runChild(program, launch);
    if (result.status == 0)
        return std::nullopt;
    std::string error = result.err;
    while (!error.empty() && (error.back() == '\n' || error.back() == ' '))
        error.pop_back();
    // A tool that fails silently still gives a text: "denied\n" becomes "denied", while a lone
    // "\n" is stripped to nothing and becomes "exit status 1".
    return error.empty() ? "exit status " + std::to_string(result.status) : error;
}

// A fresh 16 MB NTFS volume mounted through ntfs-3g for each test, unmounted
// on every way out of it.
class NtfsVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal assertion here returns from SetUp and keeps the test body from
        // running, but TearDown still runs.
        for (const char *name : {"mkntfs", "ntfs-3g", "setfattr", "umount"}) {
            if (tool(name).empty())
                GTEST_SKIP() << name << " is not installed (Debian: ntfs-3g, attr)";
        }
        const std::string image = tree.writeFile("volume.img", "");
        std::error_code error;
        std::filesystem::resize_file(image, 16 * 1024 * 1024, error);
        ASSERT_FALSE(error) << error.message();
        // The image is a plain file and no block device, which mkntfs refuses to format without
        // -F.
        if (const auto failure = runFailing(tool("mkntfs"), {"-F", "-Q", "-q", image}))
            GTEST_SKIP() << "mkntfs cannot make a volume here: " << *failure;
        mountPoint_ = tree.makeFolder("mnt");
        if (const auto failure = runFailing(tool("ntfs-3g"), {image, mountPoint_}))
            GTEST_SKIP() << "ntfs-3g cannot mount here (needs FUSE and the right to mount): " << *failure;
        // Set only once the mount has succeeded, so every earlier return leaves TearDown with
        // nothing to do.
        mounted_ = true;
    }

    void TearDown() override
    {
        if (!mounted_)
            return;
        const std::string umount = tool("umount");
        // A plain unmount fails while something still uses the volume; -l then detaches it at once
        // and cleans up later. Only a failure of this second attempt fails the test.
        if (runFailing(umount, {mountPoint_})) {
            EXPECT_EQ(runFailing(umount, {"-l", mountPoint_}), std::nullopt);
        }
    }

    platform::NativePath onVolume(const std::string &relative) const { return mountPoint_ + "/" + relative; }

    platform::NativePath makeFile(const std::string &relative, std::size_t size = 100) const
    {
        // Makes each parent in turn: "photos/2019/Thumbs.db" has slashes at 6 and 11, giving
        // "photos" and then "photos/2019". The result of mkdir is ignored because a parent may
        // exist from an earlier call; a parent that is really missing shows up when fopen fails.
        for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
            ::mkdir(onVolume(relative.substr(0, slash)).c_str(), 0755);
        const platform::NativePath path = onVolume(relative);
        std::FILE *out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr) << path;
        if (out != nullptr) {
            const std::string bytes(size, 'x');
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return path;
    }

    // Sets the DOS attribute bits of a file or folder on the volume.
    void setBits(const std::string &relative, unsigned bits) const
    {
        char value[16];
        // setfattr reads a 0x value as raw bytes, and this attribute takes them in big-endian
        // order, which is how %08x prints them. Hidden with system is 0x2 | 0x4 = 6, written as
        // "0x00000006".
        std::snprintf(value, sizeof value, "0x%08x", bits);
        EXPECT_EQ(runFailing(tool("setfattr"), {"-n", "system.ntfs_attrib_be", "-v", value, onVolume(relative)}),
                  std::nullopt)
            << relative;
    }

    TempTree tree;
    platform::NativePath mountPoint_;
    bool mounted_ = false;
};

// Names of the files (not folders) opened below the watched folders while it
// lives.
class FileOpenWatch {
public:
    // inotify does not look into subfolders, so each folder of interest has to be listed. The
    // non-blocking descriptor lets the later read end when no events are left instead of waiting
    // for more.
    explicit FileOpenWatch(const std::vector<platform::NativePath> &folders)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const platform::NativePath &folder : folders)
            EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0) << folder;
    }
    ~FileOpenWatch() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    FileOpenWatch(const FileOpenWatch &) = delete;
    FileOpenWatch &operator=(const FileOpenWatch &) = delete;

    // Reading takes the events off the queue, so a second call gives only names opened since the
    // first.
    std::vector<std::string> openedFiles() const
    {
        std::vector<std::string> names;
        // Room for 64 events with names of the greatest length; a read into a buffer too small for
        // the next event fails. The alignment is needed for the cast below.
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Listing a folder opens it too, so folder events are left out.
                if ((event->mask & IN_OPEN) != 0 && (event->mask & IN_ISDIR) == 0 && event->len > 0)
                    names.emplace_back(event->name);
                // Events vary in length: len counts the name with its zero padding, and is the
                // only way to find the next event.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd_;
};

// "photos/Both/deeper" carries no bits itself, so its file stays out of the result only if the
// walk stops at the marked parent. Bits on the files themselves must not hide them.
TEST_F(NtfsVolume, ScanEntersNoHiddenOrSystemFolderAndFindsEveryThumbsDbWithoutOpeningFiles)
{
    makeFile("Thumbs.db");
    makeFile("photos/Thumbs.db");
    makeFile("photos/2019/Thumbs.db");
    makeFile("photos/2019/beach.jpg");
    makeFile("photos/2019/notes.txt");
    makeFile("Hidden/Thumbs.db");
    makeFile("System/Thumbs.db");
    makeFile("photos/Both/deeper/Thumbs.db");
    setBits("Thumbs.db", kHidden | kSystem);
    setBits("photos/Thumbs.db", kReadOnly);
    setBits("photos/2019/Thumbs.db", kHidden);
    setBits("photos/2019/beach.jpg", kHidden | kSystem);
    setBits("Hidden", kHidden);
    setBits("System", kSystem);
    setBits("photos/Both", kHidden | kSystem);

    const FileOpenWatch watch({onVolume(""), onVolume("photos"), onVolume("photos/2019")});
    // The walk as the scan makes it.
    std::vector<std::string> found;
    core::WalkHooks hooks;
    hooks.onFile = [&found](const core::FoundFile &file) { found.push_back(file.listed.path); };
    core::WalkFolders(mountPoint_, "thumbs.db", true, hooks);
    // The order of the walk is not part of the test. Sorted by bytes, "T" comes before "p", and
    // "2" before "T".
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{onVolume("Thumbs.db"), onVolume("photos/2019/Thumbs.db"),
                                               onVolume("photos/Thumbs.db")}));
    // Only folders' bits decide anything, so only folders are opened.
    EXPECT_EQ(watch.openedFiles(), std::vector<std::string>{});
}

// The name becomes the last part of the test's name, where only letters, digits and underscores
// are allowed.
struct Removal {
    const char *name;
    bool wipe;
};

class NtfsRemoval : public NtfsVolume, public ::testing::WithParamInterface<Removal> {};

TEST_P(NtfsRemoval, RemovesAHiddenSystemReadOnlyFile)
{
    const platform::NativePath path = makeFile("photos/Thumbs.db", 20000);
    setBits("photos/Thumbs.db", kReadOnly | kHidden | kSystem);
    EXPECT_TRUE(GetParam().wipe
                    ? testsupport::wipeAt(path, 3, core::DeleteControls{})
                    : core::RemoveFile(platform::ListedFile{path, {}, {}, 0}, false, core::DeleteControls{}));
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), -1);
    // Tells a file that is gone from one that lstat could not reach for another reason.
    EXPECT_EQ(errno, ENOENT);
    // Catches a file left behind under another name, which the lookup of the old path would miss.
    EXPECT_EQ(testsupport::folderNames(onVolume("photos")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(NtfsVolume, NtfsRemoval,
                         ::testing::Values(Removal{"PlainDelete", false}, Removal{"Wipe", true}),
                         [](const ::testing::TestParamInfo<Removal> &param) { return param.param.name; });

} // namespace
