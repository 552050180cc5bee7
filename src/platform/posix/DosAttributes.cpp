// Reads the DOS attribute bits through the FAT ioctl or the extended attributes of exFAT, NTFS and SMB mounts.
#include "platform/posix/DosAttributes.h"

#include "platform/posix/ProcPaths.h"

#include <cerrno>
#include <iterator>
#include <string>
#include <unistd.h>

#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>

namespace platform {
namespace {

// Filesystems that keep the DOS attribute bits, by statfs magic.
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kFuseMagic = 0x65735546;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

// ntfs3 and exfat kernels, ntfs-3g and SMB clients expose the bits under one
// of these names; the first that answers is the one used.
constexpr const char *kAttributeNames[] = {"system.dos_attrib", "system.ntfs_attrib", "user.cifs.dosattrib",
                                           "system.cifs_dosattrib"};

} // namespace

DosAttributeSource dosAttributeSourceFor(long filesystemType)
{
    switch (filesystemType) {
    case MSDOS_SUPER_MAGIC:
        return DosAttributeSource::FatIoctl;
    case kExfatMagic:
    case kNtfs3Magic:
    case kFuseMagic:
    case kCifsMagic:
    case kSmb2Magic:
        return DosAttributeSource::ExtendedAttribute;
    default:
        return DosAttributeSource::None;
    }
}

std::uint32_t readDosAttributes(int fd, DosAttributeSource source)
{
    std::uint32_t bits = 0;
    switch (source) {
    case DosAttributeSource::FatIoctl:
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &bits) != 0)
            bits = 0;
        break;
    case DosAttributeSource::ExtendedAttribute:
        for (const char *name : kAttributeNames) {
            if (::fgetxattr(fd, name, &bits, sizeof bits) == static_cast<ssize_t>(sizeof bits))
                return bits;
        }
        bits = 0;
        break;
    case DosAttributeSource::None:
        break;
    }
    return bits;
}

bool readDosAttributesAt(int folder, const char *name, std::optional<int> &method, std::uint32_t &bits)
{
    bits = 0;
    if (method && *method == kDosMethodNone)
        return true;
    const std::string path = entryPathThrough(folder, name);
    if (path.empty())
        return false;
    if (method) {
        const char *attribute = kAttributeNames[*method];
        if (::lgetxattr(path.c_str(), attribute, &bits, sizeof bits) != static_cast<ssize_t>(sizeof bits))
            bits = 0;
        return true;
    }
    // The bits these filesystems expose are made up for every entry, so the
    // first entry asked tells for the whole device.
    for (int index = 0; index < static_cast<int>(std::size(kAttributeNames)); ++index) {
        if (::lgetxattr(path.c_str(), kAttributeNames[index], &bits, sizeof bits) ==
            static_cast<ssize_t>(sizeof bits)) {
            method = index;
            return true;
        }
        if (errno == ENOENT)
            return false; // the entry went away: probe again with the next
    }
    bits = 0;
    method = kDosMethodNone;
    return true;
}

namespace {

// The DOS bits with `bits` set or cleared, written back only when that
// changes them.
std::uint32_t changedBits(std::uint32_t current, std::uint32_t bits, bool set)
{
    return set ? current | bits : current & ~bits;
}

void changeDosAttributes(int fd, DosAttributeSource source, std::uint32_t bits, bool set)
{
    switch (source) {
    case DosAttributeSource::FatIoctl: {
        std::uint32_t current = 0;
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &current) != 0 || changedBits(current, bits, set) == current)
            return;
        current = changedBits(current, bits, set);
        ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &current);
        return;
    }
    case DosAttributeSource::ExtendedAttribute:
        for (const char *name : kAttributeNames) {
            std::uint32_t current = 0;
            if (::fgetxattr(fd, name, &current, sizeof current) != static_cast<ssize_t>(sizeof current))
                continue;
            if (changedBits(current, bits, set) != current) {
                current = changedBits(current, bits, set);
                ::fsetxattr(fd, name, &current, sizeof current, XATTR_REPLACE);
            }
            return;
        }
        return;
    case DosAttributeSource::None:
        return;
    }
}

} // namespace

void clearDosAttributes(int fd, DosAttributeSource source, std::uint32_t bits)
{
    changeDosAttributes(fd, source, bits, false);
}

void setDosAttributes(int fd, DosAttributeSource source, std::uint32_t bits)
{
    changeDosAttributes(fd, source, bits, true);
}

} // namespace platform
