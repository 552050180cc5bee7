#pragma once
// The identity of a file or folder on disk, and a file as a scan listed it.

#include "platform/Paths.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// Device and inode number (on Windows the volume serial number and the file
// index): what stays the same for one file or folder while names come and go.
// Two names with one identity are one file.
//
// A filesystem may give a freed inode number to the next file created, so the
// identity also carries what tells a new file under a reused number from the
// one that was there, where the filesystem keeps it: the birth time
// (nanoseconds; 0 where there is none) and the inode's generation number
// (ext2/3/4 keep one even where they keep no birth time). Two identities
// compare by device and inode, and by each of these that both know.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t birth = 0;
    std::optional<std::uint32_t> generation;
    bool known() const { return device != 0 || inode != 0; }
    // True when this identity and `other` share something beyond device and
    // inode that a reused number would not keep.
    bool toldApartFromReuse(const FileIdentity &other) const
    {
        return (birth != 0 && other.birth != 0) || (generation && other.generation);
    }
    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        return a.device == b.device && a.inode == b.inode && (a.birth == 0 || b.birth == 0 || a.birth == b.birth) &&
               (!a.generation || !b.generation || *a.generation == *b.generation);
    }
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity &id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.inode * 1000003u ^ id.device);
    }
};

// A file found by a scan: its path, the identities of the file and of the
// folder that listed it, and when the file last changed in any way (its
// status-change time, in the system's own units; 0 when not known), as the
// scan saw them. The Delete command acts on this file in this folder or on
// nothing, whatever the path names by then.
struct ListedFile {
    NativePath path;
    FileIdentity folder;
    FileIdentity file;
    std::uint64_t fileChanged = 0;
};

// Whether the file now under a listed file's name, of identity `found`, last
// changed at `foundChanged`, is the file the scan listed. Where the two
// identities share a birth time or a generation, they decide. Where the
// filesystem keeps neither (ext4 with small inodes, FUSE and network mounts),
// device and inode alone could take a new file under a reused number for the
// listed one, so only a file that has not changed since it was listed is
// taken for it: a file that came into being later changed later. When in
// doubt, it is not the listed file.
inline bool isListedFile(const ListedFile &listed, const FileIdentity &found, std::uint64_t foundChanged)
{
    if (!(found == listed.file))
        return false;
    if (found.toldApartFromReuse(listed.file))
        return true;
    return listed.fileChanged != 0 && foundChanged == listed.fileChanged;
}

} // namespace platform
