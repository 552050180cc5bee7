// The freedesktop.org trash on Linux: finding the trash of a file's filesystem, the .trashinfo, the move.

#include "platform/Trash.h"

#include "platform/FileOps.h"
#include "platform/FolderHandle.h"
#include "platform/UniqueHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace platform {
namespace {

// A trash folder held open with its files/ and info/ folders.
struct OpenTrash {
    UniqueHandle files;
    UniqueHandle info;
    NativePath topDirectory; // empty for the home trash, whose Path is absolute
};

// Makes the folder (mode 0700) unless it is there already; then opens it,
// never through a link.
UniqueHandle makeAndOpenFolder(int base, const NativePath &name)
{
    if (::mkdirat(base, name.c_str(), 0700) != 0 && errno != EEXIST)
        return UniqueHandle();
    return UniqueHandle(::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Makes every folder of an absolute path that is missing (mode 0700).
UniqueHandle makeAndOpenPath(const NativePath &path)
{
    UniqueHandle current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 0;
    while (current.valid() && start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == NativePath::npos ? path.size() : slash;
        const NativePath part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // The folders above the trash may be links (a home on another disk).
        if (::mkdirat(current.get(), part.c_str(), 0700) != 0 && errno != EEXIST)
            return UniqueHandle();
        current = UniqueHandle(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return current;
}

std::optional<dev_t> deviceOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// files/ and info/ of the trash folder, made where missing.
std::optional<OpenTrash> openTrashFolders(int trash, NativePath topDirectory)
{
    OpenTrash opened{makeAndOpenFolder(trash, "files"), makeAndOpenFolder(trash, "info"), std::move(topDirectory)};
    if (!opened.files.valid() || !opened.info.valid())
        return std::nullopt;
    return opened;
}

NativePath homeTrashPath()
{
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return withTrailingSlash(dataHome) + "Trash";
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return withTrailingSlash(home) + ".local/share/Trash";
}

// The home trash, when it lies on the device.
std::optional<OpenTrash> homeTrashOn(dev_t device)
{
    const NativePath path = homeTrashPath();
    if (path.empty())
        return std::nullopt;
    UniqueHandle trash = makeAndOpenPath(path);
    if (!trash.valid() || deviceOf(trash.get()) != device)
        return std::nullopt;
    return openTrashFolders(trash.get(), {});
}

// True when the open folder belongs to this user and no one else may write
// in it: only then can no other user take its files out, or plant links in it.
bool ownedAndPrivate(int folder, dev_t device)
{
    struct stat info {};
    return ::fstat(folder, &info) == 0 && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           info.st_dev == device;
}

// The trash at the top of the filesystem: $topdir/.Trash/$uid when .Trash is
// a real folder with the sticky bit and $uid there is this user's own folder
// that only they may write in, else $topdir/.Trash-$uid, which must be the
// same.
std::optional<OpenTrash> topDirectoryTrashOn(dev_t device, const NativePath &topDirectory)
{
    const UniqueHandle top(::open(topDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid() || deviceOf(top.get()) != device)
        return std::nullopt;
    const NativePath uid = std::to_string(::getuid());
    struct stat shared {};
    if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0) {
        const UniqueHandle sharedTrash(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedTrash.valid()) {
            const UniqueHandle own = makeAndOpenFolder(sharedTrash.get(), uid);
            if (own.valid() && ownedAndPrivate(own.get(), device))
                if (auto opened = openTrashFolders(own.get(), topDirectory))
                    return opened;
        }
    }
    const UniqueHandle own = makeAndOpenFolder(top.get(), ".Trash-" + uid);
    if (!own.valid() || !ownedAndPrivate(own.get(), device))
        return std::nullopt;
    return openTrashFolders(own.get(), topDirectory);
}

// The folder part of a path made absolute, links resolved, with a trailing '/'.
NativePath absoluteFolder(const NativePath &path)
{
    NativePath folder = folderPart(path);
    if (folder.empty())
        folder = "./";
    if (char *resolved = ::realpath(folder.c_str(), nullptr)) {
        NativePath absolute = withTrailingSlash(resolved);
        std::free(resolved);
        return absolute;
    }
    return {};
}

std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

constexpr int kMaxTrashNameNumber = 10000;

// Writes the .trashinfo under the first free name ("name", "name.2", ...),
// trying numbers from `number` on, and returns that name; errno is set when
// none could be written.
std::optional<NativePath> writeTrashInfo(int info, const NativePath &name, const std::string &content, int &number)
{
    for (; number < kMaxTrashNameNumber; ++number) {
        const NativePath candidate = number == 1 ? name : name + "." + std::to_string(number);
        const NativePath infoName = candidate + ".trashinfo";
        UniqueHandle file(::openat(info, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        if (!writeAll(file.get(), content) || ::fsync(file.get()) != 0) {
            const int error = errno;
            ::unlinkat(info, infoName.c_str(), 0);
            errno = error;
            return std::nullopt;
        }
        return candidate;
    }
    errno = EEXIST;
    return std::nullopt;
}

} // namespace

std::string percentEncodedPath(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~' ||
                           byte == '/';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

TrashResult moveListedFileToTrash(const ListedFile &listed)
{
    TrashResult result;
    ReachedFile reached = reachListedFile(listed);
    if (reached.state != ListedFileState::Reached) {
        result.gone = reached.state == ListedFileState::Gone;
        result.error = reached.error;
        return result;
    }
    HeldFile &file = reached.file;
    const NativePath absolute = absoluteFolder(listed.path);
    if (absolute.empty()) {
        result.error = SystemError::last();
        return result;
    }
    const auto device = static_cast<dev_t>(file.identity().device);
    std::optional<OpenTrash> trash = homeTrashOn(device);
    if (!trash)
        trash = topDirectoryTrashOn(device, mountPointOf(absolute));
    if (!trash) {
        result.noTrash = true; // no trash on the file's filesystem, and files are never copied
        result.error = SystemError(EXDEV);
        return result;
    }

    // A trash at the top of a filesystem records paths relative to that top,
    // so the entries stay right wherever the filesystem is mounted next.
    const NativePath name = file.name();
    NativePath original = absolute + name;
    if (!trash->topDirectory.empty() && original.starts_with(trash->topDirectory))
        original = original.substr(trash->topDirectory.size());
    const std::string content =
        "[Trash Info]\nPath=" + percentEncodedPath(original) + "\nDeletionDate=" + deletionDate() + "\n";
    // A name taken in files/ without its .trashinfo (left by another
    // program) is passed over like a taken .trashinfo.
    for (int number = 1;; ++number) {
        const std::optional<NativePath> trashName = writeTrashInfo(trash->info.get(), name, content, number);
        if (!trashName) {
            result.error = SystemError::last();
            return result;
        }
        const NativePath infoName = *trashName + ".trashinfo";
        const StepResult moved = file.moveTo(trash->files.get(), *trashName);
        if (moved.done)
            break;
        ::unlinkat(trash->info.get(), infoName.c_str(), 0);
        if (!moved.error.nameTaken()) {
            result.error = moved.error;
            return result; // no error: another file holds the name now
        }
    }
    result.trashed = true;
    result.gone = true;
    return result;
}

} // namespace platform
