// Opening files and folders by name with CreateFileW, and what GetFileInformationByHandle tells of them.

#include "platform/win32/Handles.h"

#include <windows.h>

namespace platform::win32 {

bool HandleFacts::isFolder() const
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool HandleFacts::isLink() const
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<HandleFacts> factsOf(NativeHandle handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isOpenHandle(handle) || !::GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &info))
        return std::nullopt;
    HandleFacts facts;
    facts.identity.device = info.dwVolumeSerialNumber;
    facts.identity.inode = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    // No birth time: NTFS's file index carries a sequence number that changes
    // when the index is given to a new file, and the creation time is no
    // identity (any program may set it, and Wine moves it on a write).
    facts.attributes = info.dwFileAttributes;
    facts.links = info.nNumberOfLinks;
    return facts;
}

OpenedEntry openEntryItself(const std::wstring &path)
{
    OpenedEntry opened;
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        opened.error = SystemError::last();
    else
        opened.handle.reset(reinterpret_cast<NativeHandle>(handle));
    return opened;
}

} // namespace platform::win32
