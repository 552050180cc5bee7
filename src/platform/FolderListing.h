#pragma once
// One folder's listing in a single pass: names, kinds, sizes, identities and DOS bits.

#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One entry of a folder, with what the scanner needs to know of it.
struct FolderEntry {
    std::string name;          // the name's bytes, as stored
    bool isFolder = false;     // a folder, or a link to one
    bool hidden = false;       // Linux: leading dot, or (folders only) the DOS hidden bit; Windows: the hidden bit
    bool system = false;       // Linux: (folders only) the DOS system bit; Windows: the system bit
    std::uint64_t size = 0;    // filled only for entries the caller asked about
    FileIdentity identity;     // the entry's own (a link's, not its target's); as size
    std::uint64_t changed = 0; // when the entry last changed in any way, in the system's units; as size
    bool asked = false;        // the caller asked about it (a non-folder its predicate chose)
};

// Which folder was read, and on which filesystem.
struct FolderInfo {
    FileIdentity id;         // a scan uses it to enter each folder once
    long filesystemType = 0; // statfs magic of the folder's filesystem
};

struct FolderContents : FolderInfo {
    std::vector<FolderEntry> entries; // in the order the folder gives them; none on a pseudo-filesystem
};

// The filesystem type of each device met during one walk (on Windows, how the
// volume numbers its files), so that a folder on the same device as one read
// before needs no filesystem query of its own;
// and, per device, which way of reading the DOS bits answered there (a small
// number the backend gives meaning to), so that a filesystem without them
// costs one failed probe, not one per folder.
class FilesystemTypeCache {
public:
    std::optional<long> find(std::uint64_t device) const;
    void remember(std::uint64_t device, long type);
    std::optional<int> findDosMethod(std::uint64_t device) const;
    void rememberDosMethod(std::uint64_t device, int method);

private:
    std::vector<std::pair<std::uint64_t, long>> known_;
    std::vector<std::pair<std::uint64_t, int>> dosMethods_;
};

// Reads a whole folder in one pass. `wantsSize` picks the entries (by name,
// for non-folders) whose size and identity are read as well. Returns nothing when the folder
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

// What reading an open folder gave: which folder it is, or the system's
// reason that kept it from being read (outOfHandles() when a folder's DOS
// bits needed a handle and none was left). A read that failed part-way gives
// both: the folder, whose entries up to the failure were handed over, and the
// reason.
struct FolderRead {
    std::optional<FolderInfo> folder;
    SystemError error;
};

// Reads the folder open at `folder` as readFolder does, handing each entry to
// `take` (a callable taking a FolderEntry&& and returning bool) as soon as it
// is read, in the order the folder gives them, so that the caller keeps only
// what it needs. When `take` returns false the read ends there. Nothing is
// handed over on a pseudo-filesystem. The handle must not have been read from
// before (a folder just opened); after a failure that gives no folder it is
// left so that it may be read again, from its first entry.
template <typename SizePredicate, typename EntrySink>
FolderRead readOpenFolder(NativeHandle folder, SizePredicate wantsSize, EntrySink &take,
                          FilesystemTypeCache *filesystems = nullptr);

// Non-template core of readOpenFolder.
FolderRead readOpenFolderWith(NativeHandle folder, bool (*wantsSize)(const std::string &, const void *),
                              const void *context, bool (*take)(FolderEntry &&, void *), void *sink,
                              FilesystemTypeCache *filesystems);

template <typename SizePredicate, typename EntrySink>
FolderRead readOpenFolder(NativeHandle folder, SizePredicate wantsSize, EntrySink &take,
                          FilesystemTypeCache *filesystems)
{
    return readOpenFolderWith(
        folder,
        [](const std::string &name, const void *ctx) { return (*static_cast<const SizePredicate *>(ctx))(name); },
        &wantsSize, [](FolderEntry &&entry, void *sink) { return (*static_cast<EntrySink *>(sink))(std::move(entry)); },
        &take, filesystems);
}

// True when the filesystem type (statfs magic) never holds user files: proc,
// sysfs and the like.
bool isPseudoFilesystem(long filesystemType);

} // namespace platform
