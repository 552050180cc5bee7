// A FUSE file system that mirrors a folder read-only and waits a set time in every lookup, getattr, opendir and
// readdir, as a slow share does.
//
//   slowfs SOURCE MOUNTPOINT [--delay-us N] [FUSE options]
//
// Requests are answered on many threads at once, as a NAS answers several
// clients, and the kernel is told to keep no entries or attributes, so every
// run pays the wait again. Links are shown as links; the kernel follows them.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

std::string source;
long delayMicroseconds = 1000;

void waitForTheDevice()
{
    if (delayMicroseconds <= 0)
        return;
    timespec wait{delayMicroseconds / 1000000, (delayMicroseconds % 1000000) * 1000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

std::string realPath(const char *path)
{
    return source + path;
}

void *slowInit(fuse_conn_info *, fuse_config *config)
{
    config->use_ino = 1;
    config->readdir_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    return nullptr;
}

// The high-level library turns every lookup into a getattr, so this one wait
// stands for both.
int slowGetattr(const char *path, struct stat *info, fuse_file_info *)
{
    waitForTheDevice();
    return ::lstat(realPath(path).c_str(), info) == 0 ? 0 : -errno;
}

int slowReadlink(const char *path, char *target, std::size_t size)
{
    const ssize_t length = ::readlink(realPath(path).c_str(), target, size - 1);
    if (length < 0)
        return -errno;
    target[length] = '\0';
    return 0;
}

int slowOpendir(const char *path, fuse_file_info *file)
{
    waitForTheDevice();
    DIR *folder = ::opendir(realPath(path).c_str());
    if (folder == nullptr)
        return -errno;
    file->fh = reinterpret_cast<std::uintptr_t>(folder);
    return 0;
}

// The whole folder in one answer, each entry with its inode and type, as a
// share's directory listing gives them.
int slowReaddir(const char *, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *file, fuse_readdir_flags)
{
    waitForTheDevice();
    DIR *folder = reinterpret_cast<DIR *>(file->fh);
    ::rewinddir(folder);
    while (const dirent *entry = ::readdir(folder)) {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    return 0;
}

int slowReleasedir(const char *, fuse_file_info *file)
{
    ::closedir(reinterpret_cast<DIR *>(file->fh));
    return 0;
}

int slowOpen(const char *path, fuse_file_info *file)
{
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open(realPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int slowRead(const char *, char *buffer, std::size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int slowRelease(const char *, fuse_file_info *file)
{
    ::close(static_cast<int>(file->fh));
    return 0;
}

int slowStatfs(const char *path, struct statvfs *info)
{
    return ::statvfs(realPath(path).c_str(), info) == 0 ? 0 : -errno;
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.init = slowInit;
    ops.getattr = slowGetattr;
    ops.readlink = slowReadlink;
    ops.opendir = slowOpendir;
    ops.readdir = slowReaddir;
    ops.releasedir = slowReleasedir;
    ops.open = slowOpen;
    ops.read = slowRead;
    ops.release = slowRelease;
    ops.statfs = slowStatfs;
    return ops;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [--delay-us N] [FUSE options]\n", argv[0]);
        return 2;
    }
    char resolved[PATH_MAX];
    if (::realpath(argv[1], resolved) == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    source = resolved;
    std::vector<char *> fuseArgs{argv[0], argv[2]};
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--delay-us") == 0 && i + 1 < argc)
            delayMicroseconds = std::atol(argv[++i]);
        else
            fuseArgs.push_back(argv[i]);
    }
    const fuse_operations ops = operations();
    return fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &ops, nullptr);
}
