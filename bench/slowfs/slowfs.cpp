// A FUSE file system that mirrors a folder read-only and waits a set time in every lookup, getattr, opendir and
// readdir, as a slow share does.
//
//   slowfs SOURCE MOUNTPOINT [--delay-us N] [FUSE options]
//
// Requests are answered on many threads at once, as a NAS answers several
// clients, and the kernel is told to keep no entries or attributes, so every
// run pays the wait again. Links are shown as links; the kernel follows them.

#include "FuseHelper.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fusehelper::mirrored;
using fusehelper::waitTheDelay;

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
    waitTheDelay();
    return ::lstat(mirrored(path).c_str(), info) == 0 ? 0 : -errno;
}

int slowOpendir(const char *path, fuse_file_info *file)
{
    waitTheDelay();
    DIR *folder = ::opendir(mirrored(path).c_str());
    if (folder == nullptr)
        return -errno;
    file->fh = reinterpret_cast<std::uintptr_t>(folder);
    return 0;
}

// The whole folder in one answer, each entry with its inode and type, as a
// share's directory listing gives them.
int slowReaddir(const char *, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *file, fuse_readdir_flags)
{
    waitTheDelay();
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
    const int fd = ::open(mirrored(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.init = slowInit;
    ops.getattr = slowGetattr;
    ops.readlink = fusehelper::mirrorReadlink;
    ops.opendir = slowOpendir;
    ops.readdir = slowReaddir;
    ops.releasedir = slowReleasedir;
    ops.open = slowOpen;
    ops.read = fusehelper::mirrorRead;
    ops.release = fusehelper::mirrorRelease;
    ops.statfs = fusehelper::mirrorStatfs;
    return ops;
}

} // namespace

int main(int argc, char **argv)
{
    return fusehelper::runMirror(argc, argv, operations());
}
