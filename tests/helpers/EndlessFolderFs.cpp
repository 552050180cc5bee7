// A FUSE filesystem for the folder walk's tests: a folder that lists without end, and one whose listing fails.
//
//   endless_folder_fs MOUNTPOINT COUNTERS [--delay-us N] [FUSE options]
//
// Its root holds two folders:
//   endless/  lists the empty files e0, e1, e2, ... and never comes to an end;
//             each listing request waits N microseconds first (none by
//             default), as a slow share would;
//   failing/  lists thumbs.db (an empty file) and the empty folder sub/, and
//             then fails with EIO, as a damaged disk would.
// COUNTERS is an existing file of at least sizeof(EndlessFolderCounters)
// bytes; the program maps it and keeps there how often endless/ was opened,
// closed and listed, and how many entries it gave, so that a test can watch
// a reader that keeps on reading. The program runs in the foreground until it
// is unmounted or signalled.

#include "EndlessFolderCounters.h"

#include "FuseHelper.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

EndlessFolderCounters *counters = nullptr;
constexpr std::string_view kEndless = "/endless";
constexpr std::string_view kFailing = "/failing";

// True for "/endless/e<digits>".
bool isEndlessEntry(std::string_view path)
{
    const std::string_view prefix = "/endless/e";
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix)
        return false;
    return path.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

void *endlessInit(fuse_conn_info *, fuse_config *config)
{
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    counters->mounted = 1;
    return nullptr;
}

int endlessGetattr(const char *path, struct stat *info, fuse_file_info *)
{
    const std::string_view name = path;
    *info = {};
    if (name == "/" || name == kEndless || name == kFailing || name == "/failing/sub") {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
    } else if (name == "/failing/thumbs.db" || isEndlessEntry(name)) {
        info->st_mode = S_IFREG | 0644;
        info->st_nlink = 1;
    } else {
        return -ENOENT;
    }
    return 0;
}

int endlessOpendir(const char *path, fuse_file_info *)
{
    if (path == kEndless)
        ++counters->opens;
    return 0;
}

int endlessReleasedir(const char *path, fuse_file_info *)
{
    if (path == kEndless)
        ++counters->releases;
    return 0;
}

// Fills `entries` from the listing position `offset`: each entry's own
// offset is the position after it, so the kernel asks on from there.
int fillFrom(const std::vector<std::pair<const char *, mode_t>> &entries, void *buffer, fuse_fill_dir_t fill,
             off_t offset)
{
    for (auto at = static_cast<std::size_t>(offset); at < entries.size(); ++at) {
        struct stat info {};
        info.st_mode = entries[at].second;
        if (fill(buffer, entries[at].first, &info, static_cast<off_t>(at + 1), static_cast<fuse_fill_dir_flags>(0)) !=
            0)
            break;
    }
    return 0;
}

int endlessReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info *,
                   fuse_readdir_flags)
{
    const std::string_view name = path;
    if (name == "/")
        return fillFrom({{"endless", S_IFDIR}, {"failing", S_IFDIR}}, buffer, fill, offset);
    if (name == "/failing/sub")
        return 0;
    if (name == kFailing) {
        // The first request gets the entries; the one after them fails.
        if (offset >= 2)
            return -EIO;
        return fillFrom({{"thumbs.db", S_IFREG}, {"sub", S_IFDIR}}, buffer, fill, offset);
    }
    if (name != kEndless)
        return -ENOENT;
    fusehelper::waitTheDelay();
    ++counters->readdirCalls;
    struct stat info {};
    info.st_mode = S_IFREG;
    for (auto at = static_cast<std::uint64_t>(offset);; ++at) {
        const std::string entry = "e" + std::to_string(at);
        if (fill(buffer, entry.c_str(), &info, static_cast<off_t>(at + 1), static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
        ++counters->entriesListed;
    }
    return 0;
}

int endlessOpen(const char *, fuse_file_info *file)
{
    return (file->flags & O_ACCMODE) == O_RDONLY ? 0 : -EROFS;
}

int endlessRead(const char *, char *, std::size_t, off_t, fuse_file_info *)
{
    return 0; // every file is empty
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.init = endlessInit;
    ops.getattr = endlessGetattr;
    ops.opendir = endlessOpendir;
    ops.readdir = endlessReaddir;
    ops.releasedir = endlessReleasedir;
    ops.open = endlessOpen;
    ops.read = endlessRead;
    return ops;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MOUNTPOINT COUNTERS [--delay-us N] [FUSE options]\n", argv[0]);
        return 2;
    }
    const int file = ::open(argv[2], O_RDWR | O_CLOEXEC);
    void *mapped = file < 0
                       ? MAP_FAILED
                       : ::mmap(nullptr, sizeof(EndlessFolderCounters), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED) {
        std::perror(argv[2]);
        return 1;
    }
    ::close(file);
    counters = static_cast<EndlessFolderCounters *>(mapped);
    return fusehelper::runFuse(argc, argv, 3, {argv[0], argv[1], const_cast<char *>("-f")}, operations());
}
