// The one reader of whole small files in the Linux backend, and the stamp that tells one state of a file from another.

#include "platform/posix/RegularFile.h"

#include "platform/UniqueHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// A path is opened once and the rest is asked of that descriptor, so the type check, the stamp and
// the bytes belong to one file even if the path is renamed meanwhile. The stamp taken before the
// read goes to the caller's callback, and a second one taken after the read is compared with it.
bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

FileVersion FileVersion::of(const struct stat &info)
{
    return {identityOfStat(info), info.st_size, info.st_mtim, info.st_ctim};
}

FileVersion FileVersion::of(const NativePath &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? of(info) : FileVersion{};
}

bool FileVersion::sameWrite(const FileVersion &other) const
{
    return identity == other.identity && size == other.size && sameTime(modified, other.modified);
}

bool operator==(const FileVersion &a, const FileVersion &b)
{
    // The change time also catches a new mode or owner, which sameWrite lets pass.
    return a.sameWrite(b) && sameTime(a.changed, b.changed);
}

FileReadResult readRegularFile(const NativePath &path, std::uint64_t maxBytes,
                               const std::function<bool(const FileVersion &)> &unchanged)
{
    FileReadResult result;
    const UniqueHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        result.outcome = errno == ENOENT ? FileRead::Absent : FileRead::Unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return result;
    result.version = FileVersion::of(info);
    if (unchanged && unchanged(result.version)) {
        result.outcome = FileRead::Unchanged;
        return result;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        result.outcome = FileRead::TooLarge;
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.bytes.clear();
            return result;
        }
        if (count == 0)
            break;
        result.bytes.append(buffer, static_cast<std::size_t>(count));
        if (result.bytes.size() > maxBytes) {
            result.bytes.clear();
            result.outcome = FileRead::TooLarge;
            return result;
        }
    }
    result.outcome = FileRead::Read;
    result.changedWhileRead = ::fstat(file.get(), &info) != 0 || !(FileVersion::of(info) == result.version);
    return result;
}

} // namespace platform
