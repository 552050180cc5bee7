#pragma once

#include "platform/Paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Identity of a folder on disk; a scan uses it to enter each folder once.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderId &, const FolderId &) = default;
};

struct FolderIdHash {
    std::size_t operator()(const FolderId &id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.inode * 1000003u ^ id.device);
    }
};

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

// True when the filesystem type (statfs magic) never holds user files: proc,
// sysfs and the like.
bool isPseudoFilesystem(long filesystemType);

} // namespace platform
