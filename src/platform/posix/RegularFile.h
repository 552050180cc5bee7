#pragma once
// The one reader of whole small files in the Linux backend, and the stamp that tells one state of a file from another.

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The identity of what a stat call described.
inline FileIdentity identityOfStat(const struct stat &info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), 0, std::nullopt};
}

// What changes when a file's contents may have: the file itself, its size,
// the time it was last written and the time it last changed in any way.
struct FileVersion {
    FileIdentity identity;
    std::int64_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileVersion of(const struct stat &info);
    // The version of the file at the path, links followed; an unknown one
    // when nothing can be found there.
    static FileVersion of(const NativePath &path);
    bool known() const { return identity.known(); }
    // The same file, size and last write, whatever else changed.
    bool sameWrite(const FileVersion &other) const;
    friend bool operator==(const FileVersion &a, const FileVersion &b);
};

enum class FileRead { Absent, Read, Unchanged, Unreadable, TooLarge };

struct FileReadResult {
    FileRead outcome = FileRead::Unreadable;
    FileVersion version;
    std::string bytes;             // filled when Read
    bool changedWhileRead = false; // the file's version moved during the read
};

// Reads the whole regular file at the path (links followed), up to
// `maxBytes`. It is opened without waiting, so that a FIFO without a writer
// cannot hold the caller, and anything but a regular file is Unreadable. When
// `unchanged` is given and answers true for the file's version, nothing is
// read and the outcome is Unchanged.
FileReadResult readRegularFile(const NativePath &path, std::uint64_t maxBytes,
                               const std::function<bool(const FileVersion &)> &unchanged = {});

} // namespace platform
