#pragma once

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Identity of a folder on disk; a scan uses it to enter each folder once.
using FolderId = FileIdentity;
using FolderIdHash = FileIdentityHash;

// One entry of a folder, with what the scanner needs to know of it.
struct FolderEntry {
    std::string name;       // the name's bytes, as stored
    bool isFolder = false;  // a folder, or a link to one
    bool hidden = false;    // leading dot, or the DOS hidden bit
    bool system = false;    // the DOS system bit
    std::uint64_t size = 0; // filled only for entries the caller asked about
};

struct FolderContents {
    FolderId id;
    long filesystemType = 0;          // statfs magic of the folder's filesystem
    std::vector<FolderEntry> entries; // in the order the folder gives them
};

// The filesystem type of each device met during one walk, so that a folder on
// the same device as one read before needs no filesystem query of its own.
class FilesystemTypeCache {
public:
    std::optional<long> find(std::uint64_t device) const;
    void remember(std::uint64_t device, long type);

private:
    std::vector<std::pair<std::uint64_t, long>> known_;
};

// Reads a whole folder in one pass. `wantsSize` picks the entries (by name,
// for non-folders) whose size is read as well. Returns nothing when the folder
// cannot be opened or read. "." and ".." are delivered like any entry, as the
// directory gives them.
template <typename SizePredicate>
std::optional<FolderContents> readFolder(const NativePath &folder, SizePredicate wantsSize,
                                         FilesystemTypeCache *filesystems = nullptr);

// Non-template core of readFolder.
std::optional<FolderContents> readFolderWith(const NativePath &folder,
                                             bool (*wantsSize)(const std::string &, const void *), const void *context,
                                             FilesystemTypeCache *filesystems);

template <typename SizePredicate>
std::optional<FolderContents> readFolder(const NativePath &folder, SizePredicate wantsSize,
                                         FilesystemTypeCache *filesystems)
{
    return readFolderWith(
        folder,
        [](const std::string &name, const void *ctx) { return (*static_cast<const SizePredicate *>(ctx))(name); },
        &wantsSize, filesystems);
}

// A folder held open while the folders below it are read, so that each of
// them is opened by its name alone rather than by its whole path: a deep
// tree costs no more to walk than a shallow one.
class OpenFolder {
public:
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    // Nothing when the path names no folder that can be opened.
    static std::unique_ptr<OpenFolder> open(const NativePath &path);
    // A sub-folder (or a link to one) by its name; nothing when it cannot be opened.
    std::unique_ptr<OpenFolder> openSubFolder(const std::string &name) const;

    // Reads the folder, as readFolder does. Once per opening.
    template <typename SizePredicate>
    std::optional<FolderContents> read(SizePredicate wantsSize, FilesystemTypeCache *filesystems = nullptr) const
    {
        return readWith(
            [](const std::string &name, const void *ctx) { return (*static_cast<const SizePredicate *>(ctx))(name); },
            &wantsSize, filesystems);
    }

private:
    explicit OpenFolder(int descriptor)
        : descriptor_(descriptor)
    {}
    std::optional<FolderContents> readWith(bool (*wantsSize)(const std::string &, const void *), const void *context,
                                           FilesystemTypeCache *filesystems) const;
    int descriptor_;
};

// True when the filesystem type (statfs magic) never holds user files: proc,
// sysfs and the like.
bool isPseudoFilesystem(long filesystemType);

} // namespace platform
