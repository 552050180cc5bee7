#pragma once
// The identity of a file or folder on disk, and a file as a scan listed it.

#include "platform/Paths.h"

#include <cstdint>
#include <functional>

namespace platform {

// Device and inode number (on Windows the volume serial number and the file
// index): what stays the same for one file or folder while names come and go.
// Two names with one identity are one file.
//
// A filesystem may give a freed inode number to the next file created, so a
// file's birth time (nanoseconds, 0 where the filesystem does not keep one)
// tells a new file under a reused number from the one that was there. Two
// identities of which one lacks the birth time compare by device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t birth = 0;
    bool known() const { return device != 0 || inode != 0; }
    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        return a.device == b.device && a.inode == b.inode && (a.birth == 0 || b.birth == 0 || a.birth == b.birth);
    }
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity &id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.inode * 1000003u ^ id.device);
    }
};

// A file found by a scan: its path, and the identities of the file and of the
// folder that listed it, as the scan saw them. The Delete command acts on this
// file in this folder or on nothing, whatever the path names by then.
struct ListedFile {
    NativePath path;
    FileIdentity folder;
    FileIdentity file;
};

} // namespace platform
