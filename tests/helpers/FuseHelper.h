#pragma once
// What the FUSE file systems of the tests and benchmarks share: the wait of a slow call, a mirror's
// read-only calls, and the start that takes --delay-us out of the FUSE options.

#ifndef FUSE_USE_VERSION
#define FUSE_USE_VERSION 31
#endif

#include <fuse.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fusehelper {

// The wait of every slow call, in microseconds; --delay-us sets it.
inline long delayMicroseconds = 0;

inline void waitTheDelay()
{
    if (delayMicroseconds <= 0)
        return;
    timespec wait{delayMicroseconds / 1000000, (delayMicroseconds % 1000000) * 1000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Runs the file system on `words` (the program's name first, then what the
// caller fixed) and every argument from `firstOption` on, but for
// `--delay-us N`, which sets the delay.
inline int runFuse(int argc, char **argv, int firstOption, std::vector<char *> words, const fuse_operations &ops)
{
    for (int i = firstOption; i < argc; ++i) {
        if (std::strcmp(argv[i], "--delay-us") == 0 && i + 1 < argc)
            delayMicroseconds = std::atol(argv[++i]);
        else
            words.push_back(argv[i]);
    }
    return fuse_main(static_cast<int>(words.size()), words.data(), &ops, nullptr);
}

// A mirror of a source folder: its absolute path, and the calls that only
// read through it.
inline std::string mirrorSource;

inline std::string mirrored(const char *path)
{
    return mirrorSource + path;
}

inline int mirrorReadlink(const char *path, char *target, std::size_t size)
{
    const ssize_t length = ::readlink(mirrored(path).c_str(), target, size - 1);
    if (length < 0)
        return -errno;
    target[length] = '\0';
    return 0;
}

inline int mirrorRead(const char *, char *buffer, std::size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

inline int mirrorRelease(const char *, fuse_file_info *file)
{
    ::close(static_cast<int>(file->fh));
    return 0;
}

inline int mirrorStatfs(const char *path, struct statvfs *info)
{
    return ::statvfs(mirrored(path).c_str(), info) == 0 ? 0 : -errno;
}

// SOURCE MOUNTPOINT [--delay-us N] [FUSE options], with a delay of 1 ms
// unless one is given.
inline int runMirror(int argc, char **argv, const fuse_operations &ops)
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
    mirrorSource = resolved;
    delayMicroseconds = 1000;
    return runFuse(argc, argv, 3, {argv[0], argv[2]}, ops);
}

} // namespace fusehelper
