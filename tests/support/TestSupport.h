// Shared test fixtures without a toolkit: temporary trees, named fixture trees, tree snapshots, process limits.
#pragma once

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A folder tree in a fresh temporary folder, removed with everything below it
// when the object goes. A moved-from tree owns nothing.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(TempTree &&other) noexcept;
    TempTree &operator=(TempTree &&) = delete;
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    // The folder, with a trailing separator; empty when it could not be made.
    const platform::NativePath &root() const { return root_; }
    // Path of a relative name inside the tree (no trailing slash added); on
    // Windows its '/' become '\\'.
    platform::NativePath path(const std::string &relative) const;
    // Creates the file (and its folders) with the given bytes.
    platform::NativePath writeFile(const std::string &relative, const std::string &bytes) const;
    // Creates the file with `size` bytes of 'x'.
    platform::NativePath makeFile(const std::string &relative, std::uint64_t size) const;
    platform::NativePath makeFolder(const std::string &relative) const;
    // A symbolic link at `relative` pointing to `target` (taken as is).
    platform::NativePath makeLink(const std::string &relative, const std::string &target) const;
    std::string readFile(const std::string &relative) const;

private:
    platform::NativePath root_;
};

// Removes the path and everything below it, links not followed, folders
// without write or search permission opened up first. False when something
// stayed.
bool removeTree(const platform::NativePath &path);

// The standard trees the scan, delete and window tests build on, each made
// by one call. What each holds is listed beside it, relative to its root;
// the sizes are the file sizes in bytes.
namespace fixtures {

// a/thumbs.db (1), b/Thumbs.db (2), c/d/THUMBS.DB (3), and files whose names
// only come near the mask: c/thumbs.db.bak, c/my thumbs.db, e/other.db;
// the empty folder f/.
TempTree basicTree();
// The three files of basicTree that match the mask, in the case they have.
extern const std::vector<std::string> kBasicTreeMatches;

// Hidden folders and links: .cache/thumbs.db (1), photos/thumbs.db (1),
// photos/.old/thumbs.db (1); photos/loop -> .. (a cycle back to the root);
// alias -> photos (the same folder by a second name); thumbs.db ->
// photos/thumbs.db (a link to a file); dangling -> nowhere.
TempTree hiddenAndLinkedTree();

// `count` folders f0 ... f<count-1>, each holding `depth` nested folders
// named deeper/ with thumbs.db (1) at the bottom: enough entries for a scan
// to be stopped part-way.
TempTree manyFoldersTree(int count, int depth = 0);

} // namespace fixtures

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> folderNames(const platform::NativePath &folder);

// Everything below a folder by relative path, links by their target (never
// followed). Content: "folder", "link <target>", "file <bytes>", to compare
// with a tree written out in the test. Identity: also permissions and inode,
// files by size and a digest; two equal snapshots then mean that no file was
// changed, replaced, moved or removed.
enum class SnapshotDetail { Content, Identity };
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshotTree(const platform::NativePath &folder, SnapshotDetail detail = SnapshotDetail::Identity);

// The file at `path` as a scan lists it: the identity of its folder (links on
// the way followed) and of the entry itself (a link not followed).
platform::ListedFile listedAsScanned(const platform::NativePath &path);

// Waits until `done` holds, looking every 10 ms; false when it still does
// not after ten seconds.
template <typename Condition> bool eventually(const Condition &done)
{
    for (int tries = 0; tries < 1000; ++tries) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

#if !defined(_WIN32)
// Files larger than this process may write fail with EFBIG while it lives,
// standing in for a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Lowers this process's limit of open descriptors while it lives.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t limit);
    ~OpenFileLimit();
    OpenFileLimit(const OpenFileLimit &) = delete;
    OpenFileLimit &operator=(const OpenFileLimit &) = delete;

private:
    rlimit saved_{};
};
#endif

} // namespace testsupport

// Test programs of the windows also get the helpers that need Qt.
#ifdef KESTRUNE_TESTS_WITH_QT
#include "support/QtTestSupport.h"
#endif
