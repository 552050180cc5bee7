// Temporary trees, the named fixture trees and tree snapshots, with POSIX calls alone.
#include "support/TestSupport.h"

#include "platform/FolderHandle.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
void makeParents(const platform::NativePath &path)
{
    // Starting at 1 skips the leading '/', which has no name before it. The result of mkdir is
    // ignored because most of these folders exist already.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}

platform::NativePath makeTemporaryFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        platform::withTrailingSlash(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "kestrune-XXXXXX";
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and holds
    // the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
        // An empty root marks the failure: root() hands it out, and the destructor then has
        // nothing to remove.
        return {};
    }
    return pattern + "/";
}
} // namespace

TempTree::TempTree()
    : root_(makeTemporaryFolder())
{}

TempTree::~TempTree()
{
    if (!root_.empty())
        removeTree(root_);
}

// Emptying the other root leaves one owner; otherwise the moved-from tree's destructor would
// remove the folder this one now holds.
TempTree::TempTree(TempTree &&other) noexcept
    : root_(std::exchange(other.root_, {}))
{}

platform::NativePath TempTree::path(const std::string &relative) const
{
    return root_ + relative;
}

platform::NativePath TempTree::writeFile(const std::string &relative, const std::string &bytes) const
{
    const platform::NativePath full = path(relative);
    makeParents(full);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed through write(), so this one check covers the
    // opening too.
    EXPECT_TRUE(out.good()) << full;
    return full;
}

platform::NativePath TempTree::makeFile(const std::string &relative, std::uint64_t size) const
{
    return writeFile(relative, std::string(static_cast<std::size_t>(size), 'x'));
}

platform::NativePath TempTree::makeFolder(const std::string &relative) const
{
    const platform::NativePath full = path(relative);
    // The added slash makes makeParents take the last name as a folder as well: for "f" it sees
    // ".../f/" and creates f itself.
    makeParents(full + "/");
    return full;
}

platform::NativePath TempTree::makeLink(const std::string &relative, const std::string &target) const
{
    const platform::NativePath full = path(relative);
    makeParents(full);
    EXPECT_EQ(::symlink(target.c_str(), full.c_str()), 0) << full;
    return full;
}

std::string TempTree::readFile(const std::string &relative) const
{
    std::ifstream in(path(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Works depth first, since rmdir accepts only an empty folder, and carries on after a failure so
// that as little as possible stays behind.
bool removeTree(const platform::NativePath &path)
{
    platform::NativePath target = path;
    // With a trailing slash lstat would follow a link to its folder, and the link's target would
    // be emptied. The size test keeps "/" itself intact.
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    struct stat info {};
    // A path that is already gone counts as removed.
    if (::lstat(target.c_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        // A test may leave a folder closed to the owner; root ignores that,
        // anyone else must open it up to empty it.
        ::chmod(target.c_str(), 0700);
        bool emptied = true;
        // folderNames has read and closed the folder before anything in it is removed. The call
        // stands left of && so that later entries are still removed after one has failed.
        for (const std::string &name : folderNames(target))
            emptied = removeTree(target + "/" + name) && emptied;
        return ::rmdir(target.c_str()) == 0 && emptied;
    }
    return ::unlink(target.c_str()) == 0;
}

namespace fixtures {

TempTree hiddenAndLinkedTree()
{
    TempTree tree;
    tree.makeFile(".cache/thumbs.db", 1);
    tree.makeFile("photos/thumbs.db", 1);
    tree.makeFile("photos/.old/thumbs.db", 1);
    // A link's target is resolved from the folder holding the link, so ".." in photos/ means the
    // root.
    tree.makeLink("photos/loop", "..");
    tree.makeLink("alias", "photos");
    tree.makeLink("thumbs.db", "photos/thumbs.db");
    tree.makeLink("dangling", "nowhere");
    return tree;
}

} // namespace fixtures

// A folder that cannot be opened gives an empty list, the same as an empty folder. The names are
// sorted because readdir returns them in no fixed order.
std::vector<std::string> folderNames(const platform::NativePath &folder)
{
    std::vector<std::string> names;
    DIR *directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return names;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
std::string fileContent(const platform::NativePath &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// FNV-1a, 64 bits: enough to tell a changed file from its earlier self.
std::string digestOf(const std::string &bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        // The cast keeps a byte above 0x7f from being sign-extended: 0xff as a negative char would
        // flip all 64 bits, not just the low eight.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return std::to_string(hash);
}

// The prefix grows with the depth and makes the keys relative to the top folder: "c/" and then
// "c/d/" lead to "c/d/THUMBS.DB". Links are recorded but not entered, so a cycle cannot make this
// run forever.
void describeTree(const platform::NativePath &folder, const std::string &prefix, SnapshotDetail detail,
                  TreeSnapshot &out)
{
    for (const std::string &name : folderNames(folder)) {
        const platform::NativePath full = folder + "/" + name;
        struct stat info {};
        if (::lstat(full.c_str(), &info) != 0)
            continue;
        // The mask drops the file type bits. The mode is written in decimal, so 0644 appears as
        // "mode 420".
        const std::string identity =
            detail == SnapshotDetail::Identity
                ? " mode " + std::to_string(info.st_mode & 07777) + " inode " + std::to_string(info.st_ino)
                : std::string();
        if (S_ISLNK(info.st_mode)) {
            std::array<char, 4096> target{};
            // readlink adds no terminating zero, so the text is cut by the length returned. A
            // failure returns -1, which is raised to 0 below before it can become a huge size.
            const ssize_t length = ::readlink(full.c_str(), target.data(), target.size() - 1);
            out[prefix + name] = "link" + identity + (identity.empty() ? " " : " to ") +
                                 std::string(target.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        } else if (S_ISDIR(info.st_mode)) {
            out[prefix + name] = "folder" + identity;
            describeTree(full, prefix + name + "/", detail, out);
        } else if (detail == SnapshotDetail::Identity) {
            const std::string content = fileContent(full);
            out[prefix + name] =
                "file" + identity + " size " + std::to_string(content.size()) + " digest " + digestOf(content);
        } else {
            out[prefix + name] = "file " + fileContent(full);
        }
    }
}
} // namespace

TreeSnapshot snapshotTree(const platform::NativePath &folder, SnapshotDetail detail)
{
    TreeSnapshot snapshot;
    // describeTree puts its own '/' before each name, so one trailing slash is taken off here; "/"
    // alone is kept.
    describeTree(folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder, "", detail,
                 snapshot);
    return snapshot;
}

platform::ListedFile listedAsScanned(const platform::NativePath &path)
{
    platform::ListedFile listed{path, {}, {}, 0};
    const platform::NativePath folder = platform::folderPart(path);
    const platform::OpenedFolder opened = platform::openFolderAt(platform::kWorkingFolder, folder);
    EXPECT_TRUE(opened.valid()) << folder;
    if (!opened.valid())
        return listed;
    listed.folder = platform::identityOf(opened.handle.get()).value_or(platform::FileIdentity{});
    struct stat info {};
    // The name is whatever follows the folder part. It is looked up through the open folder
    // handle, so both identities come from the same folder.
    const std::string name = path.substr(folder.size());
    EXPECT_EQ(::fstatat(opened.handle.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0) << path;
    listed.file = platform::identityAt(opened.handle.get(), name)
                      .value_or(platform::FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                       static_cast<std::uint64_t>(info.st_ino), 0, std::nullopt});
    // Seconds are widened to 64 bits before the multiplication: 1700000000 s and 5 ns give
    // 1700000000000000005.
    listed.fileChanged = static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000u + info.st_ctim.tv_nsec;
    return listed;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process. It has to be ignored before the limit
    // applies, so that a write past it returns EFBIG instead.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit changes; an unprivileged process could not raise a lowered hard limit
    // again in the destructor.
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
}

OpenFileLimit::OpenFileLimit(rlim_t limit)
{
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    // The minimum keeps this from raising the limit: with 1024 in force, asking for 4096 leaves
    // 1024.
    lowered.rlim_cur = std::min(limit, saved_.rlim_cur);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
}

OpenFileLimit::~OpenFileLimit()
{
    ::setrlimit(RLIMIT_NOFILE, &saved_);
}

} // namespace testsupport
