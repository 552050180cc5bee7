// The DOS attribute bits of files on Windows filesystems, as Linux exposes them.
#pragma once

#include <cstdint>
#include <optional>

// The DOS attribute bits (read-only, hidden, system) that Windows filesystems
// keep beside each file, as Linux exposes them: the FAT ioctl, or an extended
// attribute on exFAT, NTFS and SMB mounts. Used inside the Linux backend only.
namespace platform {

inline constexpr std::uint32_t kDosReadOnly = 0x01;
inline constexpr std::uint32_t kDosHidden = 0x02;
inline constexpr std::uint32_t kDosSystem = 0x04;

enum class DosAttributeSource { None, FatIoctl, ExtendedAttribute };

// Where a filesystem of this type (statfs magic) keeps the bits, if anywhere.
DosAttributeSource dosAttributeSourceFor(long filesystemType);

// The bits of the open file or folder; 0 where there are none.
std::uint32_t readDosAttributes(int fd, DosAttributeSource source);

// Ways of reading a device's bits by path found by a probe: none answers
// there, or (0 and up) the extended attribute that did.
inline constexpr int kDosMethodNone = -1;

// The bits of the entry `name` in the open folder, read through its path,
// without opening the entry: on a network or FUSE mount an open is one more
// round trip, and a read this way is one. `method` is what a probe on this
// device found before, or nothing: the first call probes and sets it, so a
// device without the bits costs one probe. Only for the extended-attribute
// source; false when the entry cannot be read this way (no /proc), and the
// caller opens it instead.
bool readDosAttributesAt(int folder, const char *name, std::optional<int> &method, std::uint32_t &bits);

// Clears the given bits of the open file or folder; failures are ignored.
void clearDosAttributes(int fd, DosAttributeSource source, std::uint32_t bits);

// Sets the given bits of the open file or folder again; failures are ignored.
void setDosAttributes(int fd, DosAttributeSource source, std::uint32_t bits);

} // namespace platform
