// Opening folders by a path of any length, and reading identities from open descriptors.

#include "platform/FolderHandle.h"

#include "platform/UniqueHandle.h"
#include "platform/posix/ProcPaths.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// Each step of a long path stays well inside what one openat takes.
constexpr std::size_t kStepBytes = PATH_MAX / 2;

OpenedFolder opened(int fd)
{
    OpenedFolder result;
    if (fd < 0)
        result.error = SystemError::last();
    else
        result.handle.reset(fd);
    return result;
}

// The longest run of whole components from the front of `rest` that fits one
// step; a single component longer than that is taken whole (the system will
// refuse it with ENAMETOOLONG, as it should).
std::size_t stepLength(std::string_view rest)
{
    if (rest.size() <= kStepBytes)
        return rest.size();
    const std::size_t cut = rest.rfind('/', kStepBytes);
    if (cut != std::string_view::npos && cut > 0)
        return cut;
    const std::size_t next = rest.find('/');
    return next == std::string_view::npos ? rest.size() : next;
}

} // namespace

OpenedFolder openFolderAt(NativeHandle base, std::string_view path)
{
    if (path.empty()) {
        OpenedFolder result;
        result.error = SystemError(ENOENT);
        return result;
    }
    if (path.size() < PATH_MAX)
        return opened(::openat(base, std::string(path).c_str(), kFolderFlags));

    OpenedFolder current;
    std::string_view rest = path;
    if (rest.front() == '/') {
        current = opened(::open("/", kFolderFlags));
        if (!current.valid())
            return current;
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
    }
    while (!rest.empty()) {
        const std::size_t length = stepLength(rest);
        const std::string step(rest.substr(0, length));
        const int from = current.valid() ? current.handle.get() : base;
        OpenedFolder next = opened(::openat(from, step.c_str(), kFolderFlags));
        if (!next.valid())
            return next;
        current = std::move(next);
        rest.remove_prefix(length);
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
    }
    return current;
}

namespace {

constexpr unsigned kIdentityMask = STATX_TYPE | STATX_INO | STATX_BTIME;

// The inode's generation number (FS_IOC_GETVERSION), which ext2/3/4 change
// when they give a freed inode number to a new file. The ioctl needs the
// file's data open: it is opened through the descriptor's /proc entry, only
// for reading and only as the regular file already seen there, so no device
// or pipe is ever opened. Nothing where the filesystem keeps none, or where
// the file may not be read.
std::optional<std::uint32_t> generationThrough(int fd)
{
    const std::string path = descriptorPath(fd);
    if (path.empty())
        return std::nullopt;
    const UniqueHandle data(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    int generation = 0;
    if (!data.valid() || ::ioctl(data.get(), FS_IOC_GETVERSION, &generation) != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(generation);
}

FileIdentity identityOfStatx(const struct statx &info)
{
    FileIdentity identity{::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, 0, std::nullopt};
    if ((info.stx_mask & STATX_BTIME) != 0)
        identity.birth = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
    return identity;
}

// Whether a regular file's identity needs its generation: only where the
// filesystem keeps no birth time, which tells a reused number apart already.
bool wantsGeneration(const struct statx &info)
{
    return S_ISREG(info.stx_mode) && (info.stx_mask & STATX_BTIME) == 0;
}

// ext2, ext3 and ext4 (one magic number) keep a generation that changes when
// an inode is used again. FUSE and network filesystems answer the ioctl for
// no file, and an open there is a round trip: they are not asked.
bool keepsGenerations(int fd)
{
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 && info.f_type == EXT4_SUPER_MAGIC;
}

} // namespace

std::optional<FileIdentity> identityOf(NativeHandle fd)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kIdentityMask, &info) != 0)
        return std::nullopt;
    FileIdentity identity = identityOfStatx(info);
    if (wantsGeneration(info) && keepsGenerations(fd))
        identity.generation = generationThrough(fd);
    return identity;
}

std::optional<FileIdentity> identityAt(NativeHandle folder, const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    struct statx info {};
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, kIdentityMask, &info) != 0)
        return std::nullopt;
    if (!wantsGeneration(info) || !keepsGenerations(folder))
        return identityOfStatx(info);
    // The generation is read from the entry held as itself, and only while
    // it is still the file just seen.
    const UniqueHandle held(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const std::optional<FileIdentity> identity = held.valid() ? identityOf(held.get()) : std::nullopt;
    if (!identity || identity->device != identityOfStatx(info).device || identity->inode != info.stx_ino)
        return identityOfStatx(info);
    return identity;
}

} // namespace platform
