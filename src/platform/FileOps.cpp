/*
 * Moves, locks, writes, deletes and probes files through Linux system calls. openExclusive hands
 * out an ExclusiveFile that owns one descriptor and, with it, the lock; its size, link count,
 * writes and flushes then go through that descriptor and not the path, until close or the
 * destructor gives both up. The remaining functions take a path and keep nothing open afterwards.
 * Two process-wide hooks, empty until a test sets them, watch writes and flushes and can make a
 * write fail.
 */
#include "platform/FileOps.h"

#include "platform/DosAttributes.h"
#include "platform/UniqueFd.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

void clearDosAttributeBits(int fd)
{
    struct statfs filesystem {};
    if (::fstatfs(fd, &filesystem) != 0)
        return;
    clearDosAttributes(fd, dosAttributeSourceFor(static_cast<long>(filesystem.f_type)),
                       kDosReadOnly | kDosHidden | kDosSystem);
}

// Permissions belong to the inode, so with a second hard link a change would show under that other
// name too; such files are left alone.
bool isSoleNameOfRegularFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_nlink <= 1;
}

// Where the file cannot even be opened for reading (no permission at all),
// the owner's write bit is still set by name, never through a link.
void grantOwnerWriteByName(const NativePath &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !isSoleNameOfRegularFile(info) || (info.st_mode & S_IWUSR) != 0)
        return;
    ::fchmodat(AT_FDCWD, path.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
}

// The hard-link road of moveNoReplace: link() refuses an existing target.
bool moveByLinking(const NativePath &from, const NativePath &to)
{
    // Linking comes first so that the file has a name throughout. If the old name then cannot be
    // removed, the new one is taken back.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    if (::unlink(from.c_str()) == 0)
        return true;
    ::unlink(to.c_str());
    return false;
}

// Asks the folder instead of the file: "/a/b.txt" is looked up as "b.txt" in "/a/", and a bare
// "b.txt" in ".".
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
    // The kernel checks the target and renames in one step, so no file created in between can be
    // overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Filesystems without the no-replace flag answer EINVAL (or ENOSYS on
    // very old kernels); anything else is a real refusal, EEXIST included.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    return moveByLinking(from, to);
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
{}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        // The file held so far is closed first, or its descriptor and lock would leak.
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
    struct stat info {};
    if (!isOpen() || ::fstat(descriptor_, &info) != 0 || info.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool ExclusiveFile::hasOtherNames() const
{
    struct stat info {};
    return isOpen() && ::fstat(descriptor_, &info) == 0 && info.st_nlink > 1;
}

bool ExclusiveFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!isOpen())
        return false;
    std::size_t done = 0;
    // Asked once for the whole request, before the loop, so an injected fault leaves the file
    // untouched.
    const int fault = injectedWriteFault(offset, bytes.size());
    // pwrite may take fewer bytes than offered: if 4 of 10 are written at offset 100, the next
    // round writes 6 at 104. An empty span succeeds without a call.
    while (fault == 0 && done < bytes.size()) {
        const ssize_t written =
            ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    if (fault != 0)
        errno = fault;
    // The observer gets the bytes that reached the file, even when the write as a whole failed.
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
    // From here the object owns the descriptor, so each early return below closes it.
    ExclusiveFile file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // Gives up at once if the lock is held elsewhere. flock is advisory: it holds off just those
    // programs that ask for it too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

void clearAttributes(const NativePath &path)
{
    // Read access is enough, since changing the mode depends on owning the file, not on being able
    // to write it.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        if (errno == EACCES)
            grantOwnerWriteByName(path);
        return; // ELOOP: a symbolic link, left alone with its target
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !isSoleNameOfRegularFile(info))
        return;
    clearDosAttributeBits(file.get());
    // Mode 0444 becomes 0644; the mask drops the file type and keeps the special bits.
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
    // PATH_MAX counts the closing zero byte, so a path of exactly that length is already too long.
    if (absolute.size() >= PATH_MAX)
        return std::nullopt;
    return absolute;
}

bool fileStillExists(const NativePath &path)
{
    if (path.empty())
        return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return !S_ISDIR(info.st_mode);
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return false;
    // Other errors, such as a denied search permission, do not prove the file gone, so the
    // folder's listing decides.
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
