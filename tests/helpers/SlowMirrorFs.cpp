// A FUSE file system for tests that mirrors a folder, writable, and waits a set time in every lookup, so that
// the gap between two steps of a program on it is wide enough for another program to act in.
//
//   slow_mirror_fs SOURCE MOUNTPOINT [--delay-us N] [FUSE options]
//
// The kernel is told to keep no entries or attributes, so every name is
// looked up anew; the FUSE library keeps its files by path, and a rename or
// an exchange made through the mount moves them along. Links are shown as
// links; the kernel follows them, also out of the mount.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

std::string source;
long delayMicroseconds = 1000;

void waitAWhile()
{
    timespec wait{delayMicroseconds / 1000000, (delayMicroseconds % 1000000) * 1000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

std::string real(const char *path)
{
    return source + path;
}

int result(int returned)
{
    return returned < 0 ? -errno : 0;
}

void *mirrorInit(fuse_conn_info *, fuse_config *config)
{
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

// Every lookup comes here first, so this one wait stands for all of them.
int mirrorGetattr(const char *path, struct stat *info, fuse_file_info *file)
{
    waitAWhile();
    if (file != nullptr)
        return result(::fstat(static_cast<int>(file->fh), info));
    return result(::lstat(real(path).c_str(), info));
}

int mirrorReadlink(const char *path, char *target, std::size_t size)
{
    const ssize_t length = ::readlink(real(path).c_str(), target, size - 1);
    if (length < 0)
        return -errno;
    target[length] = '\0';
    return 0;
}

int mirrorReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    DIR *folder = ::opendir(real(path).c_str());
    if (folder == nullptr)
        return -errno;
    while (const dirent *entry = ::readdir(folder)) {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    ::closedir(folder);
    return 0;
}

int mirrorMkdir(const char *path, mode_t mode)
{
    return result(::mkdir(real(path).c_str(), mode));
}

int mirrorUnlink(const char *path)
{
    return result(::unlink(real(path).c_str()));
}

int mirrorRmdir(const char *path)
{
    return result(::rmdir(real(path).c_str()));
}

int mirrorSymlink(const char *target, const char *path)
{
    return result(::symlink(target, real(path).c_str()));
}

int mirrorRename(const char *from, const char *to, unsigned int flags)
{
    return result(::renameat2(AT_FDCWD, real(from).c_str(), AT_FDCWD, real(to).c_str(), flags));
}

int mirrorLink(const char *from, const char *to)
{
    return result(::link(real(from).c_str(), real(to).c_str()));
}

int mirrorChmod(const char *path, mode_t mode, fuse_file_info *file)
{
    if (file != nullptr)
        return result(::fchmod(static_cast<int>(file->fh), mode));
    return result(::chmod(real(path).c_str(), mode));
}

int mirrorChown(const char *path, uid_t owner, gid_t group, fuse_file_info *)
{
    return result(::lchown(real(path).c_str(), owner, group));
}

int mirrorTruncate(const char *path, off_t size, fuse_file_info *file)
{
    if (file != nullptr)
        return result(::ftruncate(static_cast<int>(file->fh), size));
    return result(::truncate(real(path).c_str(), size));
}

int mirrorUtimens(const char *path, const timespec times[2], fuse_file_info *)
{
    return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int mirrorOpen(const char *path, fuse_file_info *file)
{
    const int fd = ::open(real(path).c_str(), file->flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int mirrorCreate(const char *path, mode_t mode, fuse_file_info *file)
{
    const int fd = ::open(real(path).c_str(), file->flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int mirrorRead(const char *, char *buffer, std::size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int mirrorWrite(const char *, const char *buffer, std::size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t put = ::pwrite(static_cast<int>(file->fh), buffer, size, offset);
    return put < 0 ? -errno : static_cast<int>(put);
}

int mirrorFsync(const char *, int, fuse_file_info *file)
{
    return result(::fsync(static_cast<int>(file->fh)));
}

int mirrorRelease(const char *, fuse_file_info *file)
{
    ::close(static_cast<int>(file->fh));
    return 0;
}

int mirrorStatfs(const char *path, struct statvfs *info)
{
    return result(::statvfs(real(path).c_str(), info));
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.init = mirrorInit;
    ops.getattr = mirrorGetattr;
    ops.readlink = mirrorReadlink;
    ops.readdir = mirrorReaddir;
    ops.mkdir = mirrorMkdir;
    ops.unlink = mirrorUnlink;
    ops.rmdir = mirrorRmdir;
    ops.symlink = mirrorSymlink;
    ops.rename = mirrorRename;
    ops.link = mirrorLink;
    ops.chmod = mirrorChmod;
    ops.chown = mirrorChown;
    ops.truncate = mirrorTruncate;
    ops.utimens = mirrorUtimens;
    ops.open = mirrorOpen;
    ops.create = mirrorCreate;
    ops.read = mirrorRead;
    ops.write = mirrorWrite;
    ops.fsync = mirrorFsync;
    ops.release = mirrorRelease;
    ops.statfs = mirrorStatfs;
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
