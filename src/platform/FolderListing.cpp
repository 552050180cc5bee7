#include "platform/FolderListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {
namespace {

// Filesystems that keep the DOS attribute bits, by statfs magic.
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kFuseMagic = 0x65735546;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

constexpr std::uint32_t kDosHidden = 0x02;
constexpr std::uint32_t kDosSystem = 0x04;

enum class DosSource { None, FatIoctl, Xattr };

DosSource dosSourceFor(long fsType)
{
    switch (fsType) {
    case MSDOS_SUPER_MAGIC:
        return DosSource::FatIoctl;
    case kExfatMagic:
    case kNtfs3Magic:
    case kFuseMagic:
    case kCifsMagic:
    case kSmb2Magic:
        return DosSource::Xattr;
    default:
        return DosSource::None;
    }
}

// The DOS attribute bits of one entry, or 0 where the filesystem has none.
std::uint32_t dosAttributes(int folderFd, const char *name, DosSource source)
{
    if (source == DosSource::None)
        return 0;
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return 0;
    std::uint32_t bits = 0;
    if (source == DosSource::FatIoctl) {
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &bits) != 0)
            bits = 0;
    } else {
        // ntfs3 and exfat kernels, ntfs-3g and SMB clients expose the bits under
        // one of these names; the first that answers wins.
        static constexpr const char *kNames[] = {"system.dos_attrib", "system.ntfs_attrib", "user.cifs.dosattrib",
                                                 "system.cifs_dosattrib"};
        for (const char *attribute : kNames) {
            std::uint32_t value = 0;
            if (::fgetxattr(fd, attribute, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
                bits = value;
                break;
            }
        }
    }
    ::close(fd);
    return bits;
}

// The open folder, closed on every way out.
class FolderDescriptor {
public:
    explicit FolderDescriptor(int fd)
        : fd_(fd)
    {}
    FolderDescriptor(const FolderDescriptor &) = delete;
    FolderDescriptor &operator=(const FolderDescriptor &) = delete;
    ~FolderDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// getdents64 fills the buffer with records of this layout.
struct DirectoryRecord {
    ino64_t inode;
    off64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

constexpr std::size_t kDirectoryBufferBytes = 64 * 1024;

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

FolderEntry describeEntry(int fd, const char *name, unsigned char type, DosSource dosSource,
                          bool (*wantsSize)(const std::string &, const void *), const void *context)
{
    FolderEntry item;
    item.name = name;
    const bool dots = item.name == "." || item.name == "..";
    if (dots) {
        item.isFolder = true;
        return item;
    }
    const bool knownFolder = type == DT_DIR;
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
    if (dosSource != DosSource::None) {
        const std::uint32_t bits = dosAttributes(fd, name, dosSource);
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
    known_.emplace_back(device, type);
}

std::optional<FolderContents> readFolderWith(const NativePath &folder,
                                             bool (*wantsSize)(const std::string &, const void *), const void *context,
                                             FilesystemTypeCache *filesystems)
{
    if (folder.empty())
        return std::nullopt;
    const FolderDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (dir.get() < 0)
        return std::nullopt;

    FolderContents contents;
    struct stat own {};
    if (::fstat(dir.get(), &own) != 0)
        return std::nullopt;
    contents.id = {static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};
    contents.filesystemType = filesystemTypeOf(dir.get(), contents.id.device, filesystems);
    const DosSource dosSource = dosSourceFor(contents.filesystemType);

    // The folder is read with getdents64 straight into one buffer: one call
    // for most folders, and no per-entry library overhead.
    alignas(DirectoryRecord) static thread_local char buffer[kDirectoryBufferBytes];
    for (;;) {
        const ssize_t got = ::getdents64(dir.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the end, or a read error part-way: keep what was read
        for (ssize_t at = 0; at < got;) {
            const auto *record = reinterpret_cast<const DirectoryRecord *>(buffer + at);
            contents.entries.push_back(
                describeEntry(dir.get(), record->name, record->type, dosSource, wantsSize, context));
            at += record->length;
        }
    }
    return contents;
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
