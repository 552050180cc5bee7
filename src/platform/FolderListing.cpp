/*
 * Lists one folder with getdents64 and turns each record into an entry with its kind, its hidden
 * and system flags and, when asked for, its size. A folder is reached by path, or through an
 * OpenFolder that can also open subfolders relative to itself; both ways end in the same reading
 * routine. That routine takes the folder's identity first, then its filesystem type, which settles
 * how DOS bits are read, and only then the entries. A type cache passed in by the caller saves the
 * filesystem query for a device already met.
 */
#include "platform/FolderListing.h"

#include "platform/DosAttributes.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {
namespace {

// The DOS attribute bits of one entry, or 0 where the filesystem has none.
std::uint32_t dosAttributesOf(int folderFd, const char *name, DosAttributeSource source)
{
    if (source == DosAttributeSource::None)
        return 0;
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer, and O_NOFOLLOW makes a link
    // fail to open. An entry that cannot be opened counts as having no bits set.
    const UniqueFd entry(::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    return entry.valid() ? readDosAttributes(entry.get(), source) : 0;
}

// getdents64 fills the buffer with records of this layout.
struct DirectoryRecord {
    ino64_t inode;
    off64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

constexpr std::size_t kDirectoryBufferBytes = std::size_t{64} * 1024;

long filesystemTypeOf(int fd, std::uint64_t device, FilesystemTypeCache *filesystems)
{
    if (filesystems != nullptr) {
        if (const std::optional<long> known = filesystems->find(device))
            return *known;
    }
    struct statfs info {};
    // A failed query gives 0, which is remembered like a real type, so that device is not asked
    // again through the same cache.
    const long type = ::fstatfs(fd, &info) == 0 ? static_cast<long>(info.f_type) : 0;
    if (filesystems != nullptr)
        filesystems->remember(device, type);
    return type;
}

FolderEntry describeEntry(int fd, const char *name, unsigned char type, DosAttributeSource dosSource,
                          bool (*wantsSize)(const std::string &, const void *), const void *context)
{
    FolderEntry item;
    item.name = name;
    const bool dots = item.name == "." || item.name == "..";
    // Returned before the hidden test below, so "." and ".." are not marked hidden for their
    // leading dot, and the predicate is not asked about them.
    if (dots) {
        item.isFolder = true;
        return item;
    }
    const bool knownFolder = type == DT_DIR;
    // The kind from the directory record saves a stat call: a regular file whose size is not
    // wanted needs none, while a link or an unknown type always does.
    const bool knownOther = !knownFolder && type != DT_LNK && type != DT_UNKNOWN;
    const bool needSize = !knownFolder && wantsSize(item.name, context);
    if (knownFolder) {
        item.isFolder = true;
    } else if (!knownOther || needSize) {
        // Links and unknown types are resolved: a link to a folder counts as a
        // folder. A dangling link is a file of the link's own size.
        struct stat info {};
        if (::fstatat(fd, name, &info, 0) == 0 || ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            item.isFolder = S_ISDIR(info.st_mode);
            if (!item.isFolder && needSize)
                item.size = static_cast<std::uint64_t>(info.st_size);
        }
    }
    item.hidden = item.name.front() == '.';
    if (dosSource != DosAttributeSource::None) {
        const std::uint32_t bits = dosAttributesOf(fd, name, dosSource);
        // The DOS bit can only add to the leading-dot rule; a dot file without the bit stays
        // hidden.
        item.hidden = item.hidden || (bits & kDosHidden) != 0;
        item.system = (bits & kDosSystem) != 0;
    }
    return item;
}

} // namespace

std::optional<long> FilesystemTypeCache::find(std::uint64_t device) const
{
    for (const auto &[knownDevice, type] : known_) {
        if (knownDevice == device)
            return type;
    }
    return std::nullopt;
}

void FilesystemTypeCache::remember(std::uint64_t device, long type)
{
    // Appends without looking for the device, and find() returns the first match, so call find()
    // first, as filesystemTypeOf does.
    known_.emplace_back(device, type);
}

namespace {

// O_DIRECTORY makes the open fail on anything but a folder; without O_NOFOLLOW, a link to a folder
// is followed.
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

std::optional<FolderContents> readOpenDescriptor(int fd, bool (*wantsSize)(const std::string &, const void *),
                                                 const void *context, FilesystemTypeCache *filesystems)
{
    FolderContents contents;
    struct stat own {};
    if (::fstat(fd, &own) != 0)
        return std::nullopt;
    contents.id = {static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};
    contents.filesystemType = filesystemTypeOf(fd, contents.id.device, filesystems);
    const DosAttributeSource dosSource = dosAttributeSourceFor(contents.filesystemType);

    // The folder is read with getdents64 straight into one buffer: one call
    // for most folders, and no per-entry library overhead.
    alignas(DirectoryRecord) static thread_local char buffer[kDirectoryBufferBytes];
    for (;;) {
        // Each call overwrites the buffer, which is possible because describeEntry copies the name
        // into its entry.
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the end, or a read error part-way: keep what was read
        for (ssize_t at = 0; at < got;) {
            const auto *record = reinterpret_cast<const DirectoryRecord *>(buffer + at);
            contents.entries.push_back(describeEntry(fd, record->name, record->type, dosSource, wantsSize, context));
            // Records vary in length, so the stride comes from the record itself: with lengths 24
            // and 32, `at` goes 0, 24, 56 and the loop ends when `got` is 56.
            at += record->length;
        }
    }
    return contents;
}

} // namespace

std::optional<FolderContents> readFolderWith(const NativePath &folder,
                                             bool (*wantsSize)(const std::string &, const void *), const void *context,
                                             FilesystemTypeCache *filesystems)
{
    if (folder.empty())
        return std::nullopt;
    const UniqueFd dir(::open(folder.c_str(), kFolderOpenFlags));
    if (!dir.valid())
        return std::nullopt;
    return readOpenDescriptor(dir.get(), wantsSize, context, filesystems);
}

OpenFolder::~OpenFolder()
{
    ::close(descriptor_);
}

std::unique_ptr<OpenFolder> OpenFolder::open(const NativePath &path)
{
    const int fd = path.empty() ? -1 : ::open(path.c_str(), kFolderOpenFlags);
    return fd < 0 ? nullptr : std::unique_ptr<OpenFolder>(new OpenFolder(fd));
}

std::unique_ptr<OpenFolder> OpenFolder::openSubFolder(const std::string &name) const
{
    // The name is looked up from the open descriptor, not from a path, so this still works after
    // the parent was renamed. The result owns a descriptor of its own and may outlive this object.
    const int fd = ::openat(descriptor_, name.c_str(), kFolderOpenFlags);
    return fd < 0 ? nullptr : std::unique_ptr<OpenFolder>(new OpenFolder(fd));
}

// Reading moves the descriptor's position to the end and nothing here rewinds it, so one
// OpenFolder serves one listing.
std::optional<FolderContents> OpenFolder::readWith(bool (*wantsSize)(const std::string &, const void *),
                                                   const void *context, FilesystemTypeCache *filesystems) const
{
    return readOpenDescriptor(descriptor_, wantsSize, context, filesystems);
}

bool isPseudoFilesystem(long filesystemType)
{
    switch (filesystemType) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace platform
