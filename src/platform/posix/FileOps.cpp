// The file operations of the Delete command and the wipe, on Linux system calls relative to open folders.

#include "platform/FileOps.h"
#include "platform/TestHooks.h"

#include "platform/FolderHandle.h"
#include "platform/posix/DosAttributes.h"
#include "platform/posix/RegularFile.h"
#include "platform/posix/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

bool isSoleNameOfRegularFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_nlink <= 1;
}

DosAttributeSource dosAttributeSourceOf(int fd)
{
    struct statfs filesystem {};
    if (::fstatfs(fd, &filesystem) != 0)
        return DosAttributeSource::None;
    return dosAttributeSourceFor(static_cast<long>(filesystem.f_type));
}

// The hard-link road of moveNoReplaceAt: linkat() refuses an existing target.
int moveByLinking(NativeHandle fromFolder, const NativePath &from, NativeHandle toFolder, const NativePath &to)
{
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0)
        return errno;
    if (::unlinkat(fromFolder, from.c_str(), 0) == 0)
        return 0;
    const int error = errno;
    ::unlinkat(toFolder, to.c_str(), 0);
    return error;
}

} // namespace

EntryLook lookAt(NativeHandle folder, const NativePath &name)
{
    EntryLook look;
    struct stat info {};
    if (name.empty() || ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        look.error = SystemError(name.empty() ? ENOENT : errno);
        return look;
    }
    look.identity = identityAt(folder, name).value_or(identityOfStat(info));
    look.isFolder = S_ISDIR(info.st_mode);
    return look;
}

SystemError moveNoReplaceBetween(NativeHandle fromFolder, const NativePath &from, NativeHandle toFolder,
                                 const NativePath &to)
{
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // Filesystems without the no-replace flag answer EINVAL (or ENOSYS on
    // very old kernels); anything else is a real refusal, EEXIST included.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return SystemError::last();
    return SystemError(moveByLinking(fromFolder, from, toFolder, to));
}

std::optional<FileIdentity> ExclusiveFile::identity() const
{
    return isOpen() ? identityOf(handle_.get()) : std::nullopt;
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

bool ExclusiveFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!isOpen())
        return false;
    std::size_t done = 0;
    const int fault = hooks::injectedWriteFault(offset, bytes.size());
    int error = fault;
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
    errno = error;
    return error == 0;
}

bool ExclusiveFile::flushToDisk()
{
    if (!isOpen())
        return false;
    const bool flushed = ::fsync(handle_.get()) == 0;
    const int error = errno;
    if (const FileEventObserver &observer = hooks::fileEventObserver())
        observer(FileEvent::Flush, 0, {});
    errno = error;
    return flushed;
}

ExclusiveFile openExclusiveAt(NativeHandle folder, const NativePath &name)
{
    // O_NONBLOCK keeps a pipe or a leased file from holding the open up.
    UniqueFd fd(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid())
        return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return ExclusiveFile(std::move(fd));
}

struct ClearedAttributes::Saved {
    UniqueFd file;         // the file itself, whatever name it bears by then
    int folder = -1;       // else, by name in this folder (not owned) ...
    NativePath name;       // ... while that name holds ...
    FileIdentity identity; // ... this file
    mode_t mode = 0;       // permissions before, when they were changed
    bool modeChanged = false;
    std::uint32_t dosBits = 0; // DOS bits that were cleared
    DosAttributeSource dosSource = DosAttributeSource::None;

    void restoreByName() const
    {
        if (modeChanged && lookAt(folder, name).holds(identity))
            ::fchmodat(folder, name.c_str(), mode, 0);
    }

    void restore() const
    {
        if (!file.valid()) {
            restoreByName();
            return;
        }
        // Through the open file: it is put back whatever name it bears now,
        // and a file already removed is not reached by any name.
        if (dosBits != 0)
            setDosAttributes(file.get(), dosSource, dosBits);
        if (modeChanged)
            ::fchmod(file.get(), mode);
    }
};

ClearedAttributes::ClearedAttributes() = default;
ClearedAttributes::ClearedAttributes(ClearedAttributes &&other) noexcept = default;

ClearedAttributes::~ClearedAttributes()
{
    if (saved_)
        saved_->restore();
}

ClearedAttributes clearAttributesAt(NativeHandle folder, const NativePath &name, const FileIdentity &file)
{
    ClearedAttributes cleared;
    auto saved = std::make_unique<ClearedAttributes::Saved>();
    UniqueFd opened(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!opened.valid()) {
        // ELOOP: a symbolic link, left alone with its target. Where the file
        // cannot even be opened for reading (no permission at all), the
        // owner's write bit is still set by name, never through a link.
        if (errno != EACCES || ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            identityAt(folder, name).value_or(identityOfStat(info)) != file || !isSoleNameOfRegularFile(info) ||
            (info.st_mode & S_IWUSR) != 0)
            return cleared;
        if (::fchmodat(folder, name.c_str(), (info.st_mode & 07777) | S_IWUSR, 0) == 0) {
            saved->folder = folder;
            saved->name = name;
            saved->identity = file;
            saved->mode = info.st_mode & 07777;
            saved->modeChanged = true;
            cleared.saved_ = std::move(saved);
        }
        return cleared;
    }
    if (::fstat(opened.get(), &info) != 0 || identityOf(opened.get()).value_or(identityOfStat(info)) != file ||
        !isSoleNameOfRegularFile(info))
        return cleared;
    saved->dosSource = dosAttributeSourceOf(opened.get());
    saved->dosBits = readDosAttributes(opened.get(), saved->dosSource) & (kDosReadOnly | kDosHidden | kDosSystem);
    if (saved->dosBits != 0)
        clearDosAttributes(opened.get(), saved->dosSource, saved->dosBits);
    if ((info.st_mode & S_IWUSR) == 0 && ::fchmod(opened.get(), (info.st_mode & 07777) | S_IWUSR) == 0) {
        saved->mode = info.st_mode & 07777;
        saved->modeChanged = true;
    }
    if (saved->dosBits != 0 || saved->modeChanged) {
        saved->file = std::move(opened);
        cleared.saved_ = std::move(saved);
    }
    return cleared;
}

bool deleteFileAt(NativeHandle folder, const NativePath &name, const FileIdentity &file)
{
    // Between this look and the unlink, only a program that may itself
    // change this folder could put another file under the name.
    const EntryLook look = lookAt(folder, name);
    if (!look.holds(file) || look.isFolder)
        return false;
    if (const int fault = hooks::injectedDeleteFault(name); fault != 0) {
        errno = fault;
        return false;
    }
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool fileGoneAt(NativeHandle folder, const NativePath &name, const FileIdentity &file)
{
    // A file mounted over the name hides what lies under it rather than
    // showing it gone.
    struct statx info {};
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE | STATX_BTIME, &info) != 0)
        return errno == ENOENT;
    // A folder under the name is never the listed file, even where the
    // filesystem has given the file's freed inode number to that folder.
    if (S_ISDIR(info.stx_mode))
        return true;
    FileIdentity found{::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, 0};
    if ((info.stx_mask & STATX_BTIME) != 0)
        found.birth = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
    const bool mountedOver =
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return found != file && !mountedOver;
}

} // namespace platform
