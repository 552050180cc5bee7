// A FUSE file system for tests that mirrors a folder, writable, and waits a set time in every lookup, so that
// the gap between two steps of a program on it is wide enough for another program to act in.
//
//   slow_mirror_fs SOURCE MOUNTPOINT [--delay-us N] [FUSE options]
//
// The kernel is told to keep no entries or attributes, so every name is
// looked up anew; the FUSE library keeps its files by path, and a rename or
// an exchange made through the mount moves them along. Links are shown as
// links; the kernel follows them, also out of the mount.

#include "FuseHelper.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using fusehelper::mirrored;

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
    fusehelper::waitTheDelay();
    if (file != nullptr)
        return result(::fstat(static_cast<int>(file->fh), info));
    return result(::lstat(mirrored(path).c_str(), info));
}

int mirrorReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    DIR *folder = ::opendir(mirrored(path).c_str());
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
    return result(::mkdir(mirrored(path).c_str(), mode));
}

int mirrorUnlink(const char *path)
{
    return result(::unlink(mirrored(path).c_str()));
}

int mirrorRmdir(const char *path)
{
    return result(::rmdir(mirrored(path).c_str()));
}

int mirrorSymlink(const char *target, const char *path)
{
    return result(::symlink(target, mirrored(path).c_str()));
}

int mirrorRename(const char *from, const char *to, unsigned int flags)
{
    return result(::renameat2(AT_FDCWD, mirrored(from).c_str(), AT_FDCWD, mirrored(to).c_str(), flags));
}

int mirrorLink(const char *from, const char *to)
{
    return result(::link(mirrored(from).c_str(), mirrored(to).c_str()));
}

int mirrorChmod(const char *path, mode_t mode, fuse_file_info *file)
{
    if (file != nullptr)
        return result(::fchmod(static_cast<int>(file->fh), mode));
    return result(::chmod(mirrored(path).c_str(), mode));
}

int mirrorChown(const char *path, uid_t owner, gid_t group, fuse_file_info *)
{
    return result(::lchown(mirrored(path).c_str(), owner, group));
}

int mirrorTruncate(const char *path, off_t size, fuse_file_info *file)
{
    if (file != nullptr)
        return result(::ftruncate(static_cast<int>(file->fh), size));
    return result(::truncate(mirrored(path).c_str(), size));
}

int mirrorUtimens(const char *path, const timespec times[2], fuse_file_info *)
{
    return result(::utimensat(AT_FDCWD, mirrored(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int mirrorOpen(const char *path, fuse_file_info *file)
{
    const int fd = ::open(mirrored(path).c_str(), file->flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int mirrorCreate(const char *path, mode_t mode, fuse_file_info *file)
{
    const int fd = ::open(mirrored(path).c_str(), file->flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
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

fuse_operations operations()
{
    fuse_operations ops{};
    ops.init = mirrorInit;
    ops.getattr = mirrorGetattr;
    ops.readlink = fusehelper::mirrorReadlink;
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
    ops.read = fusehelper::mirrorRead;
    ops.write = mirrorWrite;
    ops.fsync = mirrorFsync;
    ops.release = fusehelper::mirrorRelease;
    ops.statfs = fusehelper::mirrorStatfs;
    return ops;
}

} // namespace

int main(int argc, char **argv)
{
    return fusehelper::runMirror(argc, argv, operations());
}
