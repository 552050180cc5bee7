// The file operations of the Delete command and the wipe, on Linux: a listed file held by an O_PATH descriptor.

#include "platform/FileOps.h"
#include "platform/TestHooks.h"

#include "platform/FolderHandle.h"
#include "platform/UniqueHandle.h"
#include "platform/posix/DosAttributes.h"
#include "platform/posix/ProcPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr unsigned kLookMask = STATX_TYPE | STATX_INO | STATX_NLINK | STATX_CTIME | STATX_BTIME;

std::uint64_t nanoseconds(const struct statx_timestamp &time)
{
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u + time.tv_nsec;
}

bool sameObject(const struct statx &a, const struct statx &b)
{
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor && a.stx_ino == b.stx_ino;
}

// What the descriptor holds, read now; false when it cannot be read.
bool lookThrough(int fd, struct statx &info)
{
    return ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kLookMask, &info) == 0;
}

// What the name holds, links not followed; false (errno set) when nothing can
// be read there.
bool lookAtName(int folder, const NativePath &name, struct statx &info)
{
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    return ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, kLookMask, &info) == 0;
}

// The hard-link road of a no-replace move: linkat() refuses an existing target.
int moveByLinking(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return errno;
    if (::unlinkat(fromFolder, from, 0) == 0)
        return 0;
    const int error = errno;
    ::unlinkat(toFolder, to, 0);
    return error;
}

// Renames without ever replacing anything; 0 or the system's reason.
int renameNoReplace(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Filesystems without the no-replace flag answer EINVAL (or ENOSYS on
    // very old kernels); anything else is a real refusal, EEXIST included.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    return moveByLinking(fromFolder, from, toFolder, to);
}

// The held file's data opened through its /proc entry, which reaches exactly
// the file the descriptor holds: never a device or pipe slipped under its
// name since. O_NONBLOCK keeps a leased file from holding the open up.
UniqueHandle openData(int held, int access)
{
    const std::string path = descriptorPath(held);
    if (path.empty())
        return UniqueHandle();
    return UniqueHandle(::open(path.c_str(), access | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
}

DosAttributeSource dosAttributeSourceOf(int fd)
{
    struct statfs filesystem {};
    if (::fstatfs(fd, &filesystem) != 0)
        return DosAttributeSource::None;
    return dosAttributeSourceFor(static_cast<long>(filesystem.f_type));
}

} // namespace

HeldFile HeldFile::open(UniqueHandle folder, const NativePath &name, SystemError &error)
{
    HeldFile held;
    error = {};
    if (name.empty()) {
        error = SystemError(ENOENT);
        return held;
    }
    // O_PATH opens the entry as itself: no device driver, pipe or data is
    // reached, and a link is held as the link.
    UniqueHandle file(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct statx info {};
    if (!file.valid() || !lookThrough(file.get(), info)) {
        error = SystemError::last();
        return held;
    }
    const std::optional<FileIdentity> identity = identityOf(file.get());
    if (!identity) {
        error = SystemError::last();
        return held;
    }
    held.identity_ = *identity;
    held.changed_ = nanoseconds(info.stx_ctime);
    held.kind_ = S_ISREG(info.stx_mode) ? Kind::Regular : S_ISDIR(info.stx_mode) ? Kind::Folder : Kind::Other;
    held.at_ = folder.get();
    held.folderHandle_ = std::move(folder);
    held.name_ = name;
    held.file_ = std::move(file);
    return held;
}

bool HeldFile::atItsName() const
{
    struct statx named {};
    struct statx own {};
    if (!isHeld() || !lookAtName(at_, name_, named) || !lookThrough(file_.get(), own))
        return false;
    // While the descriptor is open the inode number is given to no other
    // file, where the filesystem keeps the inode itself. A FUSE or network
    // filesystem reports numbers of its own, which it may give out again;
    // where nothing else tells files apart there, the two must also agree on
    // when they last changed.
    if (!sameObject(named, own))
        return false;
    return identity_.toldApartFromReuse(identity_) ||
           (named.stx_ctime.tv_sec == own.stx_ctime.tv_sec && named.stx_ctime.tv_nsec == own.stx_ctime.tv_nsec);
}

StepResult HeldFile::moveTo(const NativePath &to)
{
    return moveTo(at_, to);
}

StepResult HeldFile::moveTo(NativeHandle toFolder, const NativePath &to)
{
    if (!atItsName())
        return StepResult::nameLost();
    if (const int error = renameNoReplace(at_, name_.c_str(), toFolder, to.c_str()); error != 0)
        return StepResult::failure(SystemError(error));
    // The file is held anew under its new name, as it is the same file: a
    // FUSE filesystem that keeps its files by path (ntfs-3g) lets go of the
    // old handle's file when a hard link stood in for the rename. Should
    // another program have put another file under the old name between the
    // look and the rename, that file goes back.
    UniqueHandle moved(::openat(toFolder, to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct statx movedInfo {};
    struct statx own {};
    const bool same = moved.valid() && lookThrough(moved.get(), movedInfo) &&
                      ::makedev(movedInfo.stx_dev_major, movedInfo.stx_dev_minor) == identity_.device &&
                      movedInfo.stx_ino == identity_.inode &&
                      (!lookThrough(file_.get(), own) || sameObject(movedInfo, own));
    if (!same) {
        renameNoReplace(toFolder, to.c_str(), at_, name_.c_str());
        return StepResult::nameLost();
    }
    file_ = std::move(moved);
    name_ = to;
    at_ = toFolder;
    return StepResult::success();
}

ExclusiveFile HeldFile::openForOverwrite() const
{
    if (!isRegular())
        return {};
    UniqueHandle data = openData(file_.get(), O_RDWR);
    struct statx opened {};
    struct statx own {};
    if (!data.valid() || !lookThrough(data.get(), opened) || !lookThrough(file_.get(), own) ||
        !sameObject(opened, own) || !S_ISREG(opened.stx_mode))
        return {};
    if (::flock(data.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    const int flags = ::fcntl(data.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(data.get(), F_SETFL, flags & ~O_NONBLOCK);
    return ExclusiveFile(std::move(data));
}

struct ClearedAttributes::Saved {
    UniqueHandle file; // the held file itself (O_PATH), whatever name it bears by then
    mode_t mode = 0;   // permissions before, when they were changed
    bool modeChanged = false;
    std::uint32_t dosBits = 0; // DOS bits that were cleared
    DosAttributeSource dosSource = DosAttributeSource::None;

    void restore() const
    {
        // A file removed meanwhile is reached by no name, so this touches
        // only a file that stays.
        if (dosBits != 0) {
            const UniqueHandle data = openData(file.get(), O_RDONLY);
            if (data.valid())
                setDosAttributes(data.get(), dosSource, dosBits);
        }
        if (modeChanged) {
            const std::string path = descriptorPath(file.get());
            if (!path.empty())
                ::chmod(path.c_str(), mode);
        }
    }
};

ClearedAttributes::ClearedAttributes() = default;
ClearedAttributes::ClearedAttributes(ClearedAttributes &&other) noexcept = default;

ClearedAttributes::~ClearedAttributes()
{
    if (saved_)
        saved_->restore();
}

ClearedAttributes HeldFile::clearAttributes() const
{
    ClearedAttributes cleared;
    struct stat info {};
    if (!isRegular() || ::fstat(file_.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1)
        return cleared;
    auto saved = std::make_unique<ClearedAttributes::Saved>();
    saved->file = UniqueHandle(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
    if (!saved->file.valid())
        return cleared;
    // The DOS bits need the data open (the FAT ioctl, the attributes of
    // exFAT, NTFS and SMB); a file that may not be read keeps them.
    if (const UniqueHandle data = openData(file_.get(), O_RDONLY); data.valid()) {
        saved->dosSource = dosAttributeSourceOf(data.get());
        saved->dosBits = readDosAttributes(data.get(), saved->dosSource) & (kDosReadOnly | kDosHidden | kDosSystem);
        if (saved->dosBits != 0)
            clearDosAttributes(data.get(), saved->dosSource, saved->dosBits);
    }
    // The mode changes through the descriptor's /proc entry, never through
    // the name, which another program could point at another file meanwhile.
    const std::string path = descriptorPath(file_.get());
    if ((info.st_mode & S_IWUSR) == 0 && !path.empty() &&
        ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0) {
        saved->mode = info.st_mode & 07777;
        saved->modeChanged = true;
    }
    if (saved->dosBits != 0 || saved->modeChanged)
        cleared.saved_ = std::move(saved);
    return cleared;
}

StepResult HeldFile::remove()
{
    if (isFolder())
        return StepResult::failure(SystemError(EISDIR));
    if (!atItsName())
        return StepResult::nameLost();
    if (const int fault = hooks::injectedDeleteFault(name_); fault != 0)
        return StepResult::failure(SystemError(fault));
    if (::unlinkat(at_, name_.c_str(), 0) != 0)
        return StepResult::failure(SystemError::last());
    return StepResult::success();
}

bool pathNamesFile(const NativePath &path)
{
    const NativePath folderPath = folderPart(path);
    const NativePath name = path.substr(folderPath.size());
    if (name.empty() || name == "." || name == "..")
        return false; // the path names a folder
    const OpenedFolder folder = openFolderAt(kWorkingFolder, folderPath.empty() ? NativePath(".") : folderPath);
    if (!folder.valid())
        return !(folder.error.notFound() || folder.error == SystemError(ENAMETOOLONG));
    struct stat info {};
    if (::fstatat(folder.handle.get(), name.c_str(), &info, 0) == 0)
        return !S_ISDIR(info.st_mode);
    if (errno == ENOTDIR || errno == ENAMETOOLONG)
        return false;
    // Not found at the end of a link, or any other failure to look: the name
    // still listed in the folder (a dangling link, a file that cannot be
    // looked at) is still there.
    return ::fstatat(folder.handle.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

SystemError moveNoReplace(const NativePath &from, const NativePath &to)
{
    return SystemError(renameNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()));
}

std::optional<std::uint64_t> ExclusiveFile::size() const
{
    struct stat info {};
    if (!isOpen() || ::fstat(handle_.get(), &info) != 0 || info.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool ExclusiveFile::hasOtherNames() const
{
    struct stat info {};
    return isOpen() && ::fstat(handle_.get(), &info) == 0 && info.st_nlink > 1;
}

std::optional<ExclusiveFile::DataRun> ExclusiveFile::nextData(std::uint64_t offset, std::uint64_t length) const
{
    if (offset >= length)
        return std::nullopt;
    const off_t start = ::lseek(handle_.get(), static_cast<off_t>(offset), SEEK_DATA);
    if (start < 0) {
        if (errno == ENXIO)
            return std::nullopt; // holes only, up to the end
        return DataRun{offset, length};
    }
    const off_t end = ::lseek(handle_.get(), start, SEEK_HOLE);
    const std::uint64_t runEnd = end < 0 ? length : std::min<std::uint64_t>(static_cast<std::uint64_t>(end), length);
    if (static_cast<std::uint64_t>(start) >= runEnd)
        return std::nullopt;
    return DataRun{static_cast<std::uint64_t>(start), runEnd};
}

SystemError ExclusiveFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!isOpen())
        return SystemError(EBADF);
    std::size_t done = 0;
    int error = hooks::injectedWriteFault(offset, bytes.size());
    while (error == 0 && done < bytes.size()) {
        const ssize_t written =
            ::pwrite(handle_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            error = errno;
        else if (written == 0)
            error = EIO;
        else
            done += static_cast<std::size_t>(written);
    }
    if (const FileEventObserver &observer = hooks::fileEventObserver())
        observer(FileEvent::Write, offset, bytes.first(done));
    return SystemError(error);
}

SystemError ExclusiveFile::flushToDisk()
{
    if (!isOpen())
        return SystemError(EBADF);
    const SystemError error = ::fsync(handle_.get()) == 0 ? SystemError() : SystemError::last();
    if (const FileEventObserver &observer = hooks::fileEventObserver())
        observer(FileEvent::Flush, 0, {});
    return error;
}

} // namespace platform
