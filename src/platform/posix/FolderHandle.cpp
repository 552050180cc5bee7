// Opening folders by a path of any length, and reading identities from open descriptors.

#include "platform/FolderHandle.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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

std::optional<FileIdentity> statxIdentity(int folder, const char *name, int flags)
{
    struct statx info {};
    if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) != 0)
        return std::nullopt;
    FileIdentity identity{::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, 0};
    if ((info.stx_mask & STATX_BTIME) != 0)
        identity.birth = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
    return identity;
}

} // namespace

std::optional<FileIdentity> identityOf(NativeHandle fd)
{
    return statxIdentity(fd, "", AT_EMPTY_PATH);
}

std::optional<FileIdentity> identityAt(NativeHandle folder, const std::string &name)
{
    if (name.empty())
        return std::nullopt;
    return statxIdentity(folder, name.c_str(), 0);
}

} // namespace platform
