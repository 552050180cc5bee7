// One folder's listing in a single pass, on Linux: getdents64, a stat where the entry type is not given, and DOS bits.

#include "platform/FolderListing.h"

#include "platform/FolderHandle.h"

#include "platform/UniqueHandle.h"
#include "platform/posix/DosAttributes.h"
#include "platform/posix/RegularFile.h"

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

// How one folder's entries get their DOS bits: from where, and on the
// extended-attribute source which attribute answers on the device.
struct DosReader {
    DosAttributeSource source = DosAttributeSource::None;
    std::optional<int> method; // nothing until probed
    bool outOfDescriptors = false;
};

// The DOS attribute bits of one folder entry, or 0 where the filesystem has
// none. Only folders are asked: their bits decide whether the walk goes into
// them, while files are found whatever their bits. Extended attributes are
// read by path, without an open; the FAT ioctl needs the entry open.
// `outOfDescriptors` is set when an open failed for want of a descriptor,
// since the bits are then unknown rather than absent.
std::uint32_t dosAttributesOf(int folderFd, const char *name, DosReader &dos)
{
    if (dos.source == DosAttributeSource::None)
        return 0;
    std::uint32_t bits = 0;
    if (dos.source == DosAttributeSource::ExtendedAttribute && readDosAttributesAt(folderFd, name, dos.method, bits))
        return bits;
    // O_DIRECTORY: only a folder is asked, and a device or pipe slipped under
    // its name since the look is not opened.
    const UniqueHandle entry(
        ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!entry.valid() && (errno == EMFILE || errno == ENFILE))
        dos.outOfDescriptors = true;
    return entry.valid() ? readDosAttributes(entry.get(), dos.source) : 0;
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
    const long type = ::fstatfs(fd, &info) == 0 ? static_cast<long>(info.f_type) : 0;
    if (filesystems != nullptr)
        filesystems->remember(device, type);
    return type;
}

FolderEntry describeEntry(int fd, const char *name, unsigned char type, DosReader &dos,
                          bool (*wantsSize)(const std::string &, const void *), const void *context)
{
    FolderEntry item;
    item.name = name;
    const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    if (dots) {
        item.isFolder = true;
        return item;
    }
    const bool knownFolder = type == DT_DIR;
    const bool knownOther = !knownFolder && type != DT_LNK && type != DT_UNKNOWN;
    const bool wanted = !knownFolder && wantsSize(item.name, context);
    item.asked = wanted;
    if (knownFolder) {
        item.isFolder = true;
    } else if (wanted) {
        // The entry itself names the file a row stands for, so its identity
        // is the entry's own, not a link target's. The size shown is the
        // target's, as for any file reached through a link.
        struct stat own {};
        if (::fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) == 0) {
            item.identity = identityAt(fd, item.name).value_or(identityOfStat(own));
            item.changed = static_cast<std::uint64_t>(own.st_ctim.tv_sec) * 1000000000u + own.st_ctim.tv_nsec;
            struct stat target {};
            const bool link = S_ISLNK(own.st_mode);
            const struct stat *info = &own;
            if (link && ::fstatat(fd, name, &target, 0) == 0)
                info = &target;
            item.isFolder = S_ISDIR(info->st_mode);
            if (!item.isFolder)
                item.size = static_cast<std::uint64_t>(info->st_size);
        }
    } else if (!knownOther) {
        // Links and unknown types are resolved: a link to a folder counts as a
        // folder. A dangling link is a file.
        struct stat info {};
        if (::fstatat(fd, name, &info, 0) == 0 || ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            item.isFolder = S_ISDIR(info.st_mode);
    }
    item.hidden = item.name.front() == '.';
    if (item.isFolder && dos.source != DosAttributeSource::None) {
        const std::uint32_t bits = dosAttributesOf(fd, name, dos);
        item.hidden = item.hidden || (bits & kDosHidden) != 0;
        item.system = (bits & kDosSystem) != 0;
    }
    return item;
}

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// Reads the folder open at `fd`, which is at its start: just opened, or
// rewound after a failed read (a seek on every folder just opened would be
// one system call more per folder for nothing), and hands each entry to
// `take`. Gives no folder, only the reason, when the folder cannot be read,
// or when a folder's DOS bits could not be read for want of a descriptor: a
// walk then knows to free some and read again rather than take a hidden
// folder for a visible one.
FolderRead readOpenDescriptor(int fd, bool (*wantsSize)(const std::string &, const void *), const void *context,
                              bool (*take)(FolderEntry &&, void *), void *sink, FilesystemTypeCache *filesystems)
{
    FolderRead read;
    // The folder's identity with its birth time, so that a folder made later
    // under a reused inode number is never taken for this one.
    const std::optional<FileIdentity> id = identityOf(fd);
    if (!id) {
        read.error = SystemError::last();
        return read;
    }
    FolderInfo folder;
    folder.id = *id;
    folder.filesystemType = filesystemTypeOf(fd, folder.id.device, filesystems);
    // A pseudo-filesystem's folder is never entered: its listing (one entry
    // per process in /proc) would be read for nothing.
    if (isPseudoFilesystem(folder.filesystemType)) {
        read.folder = folder;
        return read;
    }
    DosReader dos;
    dos.source = dosAttributeSourceFor(folder.filesystemType);
    if (filesystems != nullptr)
        dos.method = filesystems->findDosMethod(folder.id.device);
    const bool dosMethodKnown = dos.method.has_value();

    // The folder is read with getdents64 straight into one buffer: one call
    // for most folders, and no per-entry library overhead. Each entry goes
    // to the caller at once, so a folder of any size costs no more memory
    // here than the buffer.
    alignas(DirectoryRecord) static thread_local char buffer[kDirectoryBufferBytes];
    for (bool wanted = true; wanted;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            read.error = SystemError::last(); // part-way: what was handed over stands
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got && wanted;) {
            const auto *record = reinterpret_cast<const DirectoryRecord *>(buffer + at);
            wanted = take(describeEntry(fd, record->name, record->type, dos, wantsSize, context), sink);
            at += record->length;
        }
    }
    if (filesystems != nullptr && !dosMethodKnown && dos.method)
        filesystems->rememberDosMethod(folder.id.device, *dos.method);
    if (dos.outOfDescriptors) {
        // Back to the start, for the read again once descriptors are free.
        read.error = ::lseek(fd, 0, SEEK_SET) < 0 ? SystemError::last() : SystemError(EMFILE);
        return read;
    }
    read.folder = folder;
    return read;
}

} // namespace

std::optional<FolderContents> readFolderWith(const NativePath &folder,
                                             bool (*wantsSize)(const std::string &, const void *), const void *context,
                                             FilesystemTypeCache *filesystems)
{
    if (folder.empty())
        return std::nullopt;
    const UniqueHandle dir(::open(folder.c_str(), kFolderOpenFlags));
    if (!dir.valid())
        return std::nullopt;
    FolderContents contents;
    const auto keep = [](FolderEntry &&entry, void *entries) {
        static_cast<std::vector<FolderEntry> *>(entries)->push_back(std::move(entry));
        return true;
    };
    const FolderRead read = readOpenDescriptor(dir.get(), wantsSize, context, keep, &contents.entries, filesystems);
    if (!read.folder)
        return std::nullopt;
    static_cast<FolderInfo &>(contents) = *read.folder;
    return contents;
}

FolderRead readOpenFolderWith(NativeHandle folder, bool (*wantsSize)(const std::string &, const void *),
                              const void *context, bool (*take)(FolderEntry &&, void *), void *sink,
                              FilesystemTypeCache *filesystems)
{
    return readOpenDescriptor(folder, wantsSize, context, take, sink, filesystems);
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
