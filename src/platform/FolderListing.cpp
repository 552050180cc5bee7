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

class DirectoryHandle {
public:
    explicit DirectoryHandle(DIR *dir)
        : dir_(dir)
    {}
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;
    ~DirectoryHandle()
    {
        if (dir_ != nullptr)
            ::closedir(dir_);
    }
    DIR *get() const { return dir_; }

private:
    DIR *dir_;
};

} // namespace

std::optional<FolderContents> readFolderWith(const NativePath &folder,
                                             bool (*wantsSize)(const std::string &, const void *), const void *context)
{
    if (folder.empty())
        return std::nullopt;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DirectoryHandle dir(::fdopendir(fd));
    if (dir.get() == nullptr) {
        ::close(fd);
        return std::nullopt;
    }

    FolderContents contents;
    struct stat own {};
    if (::fstat(fd, &own) != 0)
        return std::nullopt;
    contents.id = {static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};

    struct statfs fsInfo {};
    if (::fstatfs(fd, &fsInfo) == 0)
        contents.filesystemType = static_cast<long>(fsInfo.f_type);
    const DosSource dosSource = dosSourceFor(contents.filesystemType);

    errno = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        FolderEntry item;
        item.name = entry->d_name;
        bool knownFolder = entry->d_type == DT_DIR;
        bool knownOther = entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
        const bool dots = item.name == "." || item.name == "..";
        bool needSize = false;
        if (!knownFolder && !dots)
            needSize = wantsSize(item.name, context);
        if (knownFolder) {
            item.isFolder = true;
        } else if (!dots && (!knownOther || needSize)) {
            // Links and unknown types are resolved: a link to a folder counts as
            // a folder. A dangling link is a file of the link's own size.
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, 0) == 0 ||
                ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                item.isFolder = S_ISDIR(info.st_mode);
                if (!item.isFolder && needSize)
                    item.size = static_cast<std::uint64_t>(info.st_size);
            }
        } else if (dots) {
            item.isFolder = true;
        }
        item.hidden = !dots && item.name.front() == '.';
        if (!dots && dosSource != DosSource::None) {
            const std::uint32_t bits = dosAttributes(fd, entry->d_name, dosSource);
            item.hidden = item.hidden || (bits & kDosHidden) != 0;
            item.system = (bits & kDosSystem) != 0;
        }
        contents.entries.push_back(std::move(item));
        errno = 0;
    }
    // A read error part-way keeps what was read, as a search that ends early.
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
