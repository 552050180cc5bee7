#include "platform/FileOps.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

FileEventObserver &fileEventObserver()
{
    static FileEventObserver observer;
    return observer;
}

WriteFaultInjector &writeFaultInjector()
{
    static WriteFaultInjector injector;
    return injector;
}

// The error a test has asked this write to fail with, or 0.
int injectedWriteFault(std::uint64_t offset, std::size_t length)
{
    const WriteFaultInjector &injector = writeFaultInjector();
    return injector ? injector(offset, length) : 0;
}

// Closes a descriptor on every path out of the function that opened it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Filesystems that keep the DOS attribute bits, by statfs magic.
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kFuseMagic = 0x65735546;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kDosHidden = 0x02;
constexpr std::uint32_t kDosSystem = 0x04;
constexpr std::uint32_t kDosBitsToClear = kDosReadOnly | kDosHidden | kDosSystem;

void clearFatAttributeBits(int fd)
{
    std::uint32_t bits = 0;
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &bits) != 0 || (bits & kDosBitsToClear) == 0)
        return;
    bits &= ~kDosBitsToClear;
    ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &bits);
}

// ntfs3 and exfat kernels, ntfs-3g and SMB clients expose the bits under one
// of these names; the first that answers is the one written back.
void clearExtendedAttributeBits(int fd)
{
    static constexpr const char *kNames[] = {"system.dos_attrib", "system.ntfs_attrib", "user.cifs.dosattrib",
                                             "system.cifs_dosattrib"};
    for (const char *name : kNames) {
        std::uint32_t bits = 0;
        if (::fgetxattr(fd, name, &bits, sizeof bits) != static_cast<ssize_t>(sizeof bits))
            continue;
        if ((bits & kDosBitsToClear) != 0) {
            bits &= ~kDosBitsToClear;
            ::fsetxattr(fd, name, &bits, sizeof bits, XATTR_REPLACE);
        }
        return;
    }
}

void clearDosAttributeBits(int fd)
{
    struct statfs filesystem{};
    if (::fstatfs(fd, &filesystem) != 0)
        return;
    switch (static_cast<long>(filesystem.f_type)) {
    case MSDOS_SUPER_MAGIC:
        clearFatAttributeBits(fd);
        break;
    case kExfatMagic:
    case kNtfs3Magic:
    case kFuseMagic:
    case kCifsMagic:
    case kSmb2Magic:
        clearExtendedAttributeBits(fd);
        break;
    default:
        break;
    }
}

bool isSoleNameOfRegularFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_nlink <= 1;
}

// Where the file cannot even be opened for reading (no permission at all),
// the owner's write bit is still set by name, never through a link.
void grantOwnerWriteByName(const NativePath &path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !isSoleNameOfRegularFile(info) || (info.st_mode & S_IWUSR) != 0)
        return;
    ::fchmodat(AT_FDCWD, path.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
}

// The hard-link road of moveNoReplace: link() refuses an existing target.
bool moveByLinking(const NativePath &from, const NativePath &to)
{
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    if (::unlink(from.c_str()) == 0)
        return true;
    ::unlink(to.c_str());
    return false;
}

bool folderListsName(const NativePath &path)
{
    const auto slash = path.rfind('/');
    const NativePath folder = slash == NativePath::npos ? NativePath(".") : path.substr(0, slash + 1);
    const NativePath name = slash == NativePath::npos ? path : path.substr(slash + 1);
    DIR *directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return true; // cannot tell, so the file is not reported gone
    bool listed = false;
    while (const dirent *entry = ::readdir(directory)) {
        if (name == entry->d_name) {
            listed = true;
            break;
        }
    }
    ::closedir(directory);
    return listed;
}

} // namespace

bool moveNoReplace(const NativePath &from, const NativePath &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Filesystems without the no-replace flag answer EINVAL (or ENOSYS on
    // very old kernels); anything else is a real refusal, EEXIST included.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    return moveByLinking(from, to);
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    close();
}

std::optional<std::uint64_t> ExclusiveFile::size() const
{
    struct stat info{};
    if (!isOpen() || ::fstat(descriptor_, &info) != 0 || info.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool ExclusiveFile::hasOtherNames() const
{
    struct stat info{};
    return isOpen() && ::fstat(descriptor_, &info) == 0 && info.st_nlink > 1;
}

bool ExclusiveFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!isOpen())
        return false;
    std::size_t done = 0;
    const int fault = injectedWriteFault(offset, bytes.size());
    while (fault == 0 && done < bytes.size()) {
        const ssize_t written = ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    if (fault != 0)
        errno = fault;
    if (const FileEventObserver &observer = fileEventObserver())
        observer(FileEvent::Write, offset, bytes.first(done));
    return fault == 0 && done == bytes.size();
}

void ExclusiveFile::flushToDisk()
{
    if (!isOpen())
        return;
    ::fsync(descriptor_);
    if (const FileEventObserver &observer = fileEventObserver())
        observer(FileEvent::Flush, 0, {});
}

void ExclusiveFile::close()
{
    if (descriptor_ >= 0)
        ::close(std::exchange(descriptor_, -1)); // closing releases the lock
}

ExclusiveFile openExclusive(const NativePath &path)
{
    // O_NONBLOCK keeps a pipe or a leased file from holding the open up.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    ExclusiveFile file(fd);
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

void clearAttributes(const NativePath &path)
{
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        if (errno == EACCES)
            grantOwnerWriteByName(path);
        return; // ELOOP: a symbolic link, left alone with its target
    }
    struct stat info{};
    if (::fstat(file.get(), &info) != 0 || !isSoleNameOfRegularFile(info))
        return;
    clearDosAttributeBits(file.get());
    if ((info.st_mode & S_IWUSR) == 0)
        ::fchmod(file.get(), (info.st_mode & 07777) | S_IWUSR);
}

bool deleteFile(const NativePath &path)
{
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

std::optional<NativePath> absolutePath(const NativePath &path)
{
    if (path.empty())
        return std::nullopt;
    NativePath absolute;
    if (path.front() == '/') {
        absolute = path;
    } else {
        std::array<char, PATH_MAX> folder{};
        if (::getcwd(folder.data(), folder.size()) == nullptr)
            return std::nullopt;
        absolute = withTrailingSlash(folder.data()) + path;
    }
    if (absolute.size() >= PATH_MAX)
        return std::nullopt;
    return absolute;
}

bool fileStillExists(const NativePath &path)
{
    if (path.empty())
        return false;
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0)
        return !S_ISDIR(info.st_mode);
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return false;
    return folderListsName(path);
}

void observeFileEventsForTesting(FileEventObserver observer)
{
    fileEventObserver() = std::move(observer);
}

void injectWriteFaultsForTesting(WriteFaultInjector injector)
{
    writeFaultInjector() = std::move(injector);
}

} // namespace platform
