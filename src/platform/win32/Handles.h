#pragma once
// Opening an entry of an open folder as itself (NtOpenFile), and what an open handle tells of the file it holds.

#include "platform/FileIdentity.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"

#include <cstdint>
#include <optional>

// Used inside the Windows backend only.
namespace platform::win32 {

// What an open handle holds, read through it now: its identity, its
// attributes, its number of names, and when it last changed.
struct HandleFacts {
    FileIdentity identity;
    std::uint32_t attributes = 0;
    std::uint32_t links = 0;
    // The change time (FILETIME units), or the last write time where the
    // filesystem keeps no change time (FAT and exFAT report none).
    std::uint64_t changed = 0;
    bool isFolder() const; // a folder, or a link to one held as itself
    bool isLink() const;   // a symbolic link, junction or other reparse point itself
};

// What the volume that holds a file tells of its files' identities: its
// serial number, and how a file's number is read there.
struct VolumeFacts {
    std::uint32_t serial = 0;
    bool wideIds = false;          // 128-bit file IDs (ReFS), read with FileIdInfo
    bool indexHasSequence = false; // NTFS: the index's top 16 bits are its generation
};

// Asks the volume that holds the handle's file. The serial number is asked
// every time; the rest, which belongs to the volume's filesystem, is taken
// from `volumes` for a serial number met before, and remembered there.
// Under Wine each question to the volume is a call to its mount manager, a
// hundred times the cost of a question about the file itself.
std::optional<VolumeFacts> volumeOf(NativeHandle handle, FilesystemTypeCache *volumes = nullptr);

// What the handle holds, on the given volume (the volume of its folder, for
// an entry of an open folder: a file is on its folder's volume, and so is a
// link or junction held as itself); only the file is asked.
std::optional<HandleFacts> factsOf(NativeHandle handle, const VolumeFacts &volume);

// The same, the volume asked first.
std::optional<HandleFacts> factsOf(NativeHandle handle);

// The attributes of what the handle holds, and nothing else (a cheap look).
std::optional<std::uint32_t> attributesOf(NativeHandle handle);

struct OpenedEntry {
    UniqueHandle handle;
    SystemError error;
};

// Opens the entry `name` of the open folder `folder` (NtOpenFile relative to
// the folder's handle, the name compared without regard to case) as itself:
// a link or junction is opened, never what it leads to. `access` is asked
// for (SYNCHRONIZE added); every sharing is granted, so that no other
// program is kept from anything. The name is a single name, taken as the
// folder holds it: no '.' or '..', and none of the trailing dots and blanks
// that Win32 paths drop.
OpenedEntry openEntryIn(NativeHandle folder, const NativePath &name, std::uint32_t access);

// The Windows error an NTSTATUS stands for (RtlNtStatusToDosError).
SystemError errorOfStatus(long status);

} // namespace platform::win32
