// Opening an entry of an open folder as itself (NtOpenFile), and what an open handle tells of the file it holds.

#include "platform/win32/Handles.h"

#include "platform/WideText.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <string>
#include <string_view>

namespace platform::win32 {
namespace {

// FileIdInfo of GetFileInformationByHandleEx and its answer (FILE_ID_INFO),
// from Windows 8 on; the build targets Windows 7, whose headers name neither.
// Windows 7 answers it with an error, and the 64-bit file index serves.
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdAnswer {
    ULONGLONG volumeSerialNumber;
    FILE_ID_128 fileId;
};

std::uint64_t joined(DWORD high, DWORD low)
{
    return std::uint64_t{high} << 32 | low;
}

// The 128-bit file ID in 64 bits. NTFS's and FAT's IDs fill the low half
// alone and come out as their 64-bit file index; ReFS's use both halves.
std::uint64_t folded(const FILE_ID_128 &id)
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, id.Identifier, sizeof low);
    std::memcpy(&high, id.Identifier + sizeof low, sizeof high);
    return low ^ (high * 0x9E3779B97F4A7C15u);
}

// NTFS's file index is the file's MFT record number with a sequence number
// in its top 16 bits, which NTFS raises each time it frees the record: a new
// file never gets the index of a deleted one, so the sequence number is the
// index's generation. Only a volume that calls itself NTFS and opens files by
// their IDs is taken at its word: FAT and exFAT number a file by its
// directory entry, which a new file may take once it is freed, and Wine
// reports the folders of a Linux filesystem as NTFS numbered by inode, which
// Linux gives out again.
bool indexHasSequence(HANDLE handle)
{
    wchar_t filesystem[MAX_PATH + 1] = {};
    DWORD flags = 0;
    return ::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, filesystem, MAX_PATH + 1) &&
           std::wstring_view(filesystem) == L"NTFS" && (flags & FILE_SUPPORTS_OPEN_BY_FILE_ID) != 0;
}

} // namespace

bool HandleFacts::isFolder() const
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool HandleFacts::isLink() const
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The creation time is no part of the identity: any program may set it,
// Windows gives a file made under a name freed a few seconds before the old
// file's creation time (tunnelling), so that on FAT a new file could come
// back with both the listed file's index and its creation time; and Wine
// moves it on every write. Where the index alone cannot tell a new file from
// the listed one, `changed` does: a file made after the scan changed after it.
std::optional<HandleFacts> factsOf(NativeHandle handle)
{
    const auto native = reinterpret_cast<HANDLE>(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isOpenHandle(handle) || !::GetFileInformationByHandle(native, &info))
        return std::nullopt;
    HandleFacts facts;
    facts.attributes = info.dwFileAttributes;
    facts.links = info.nNumberOfLinks;
    facts.identity.device = info.dwVolumeSerialNumber;
    facts.identity.inode = joined(info.nFileIndexHigh, info.nFileIndexLow);
    if (FileIdAnswer id{}; ::GetFileInformationByHandleEx(native, kFileIdInfo, &id, sizeof id)) {
        facts.identity.device = id.volumeSerialNumber;
        facts.identity.inode = folded(id.fileId);
    }
    // Only a listed file's generation is ever weighed (isListedFile), so the
    // volume is asked for files alone, not for every folder a scan enters.
    if (!facts.isFolder() && indexHasSequence(native))
        facts.identity.generation = static_cast<std::uint32_t>(facts.identity.inode >> 48);
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(native, FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart != 0)
        facts.changed = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
    else
        facts.changed = joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    return facts;
}

OpenedEntry openEntryIn(NativeHandle folder, const NativePath &name, std::uint32_t access)
{
    OpenedEntry opened;
    std::wstring wide = wideFromUtf8(name);
    constexpr std::size_t kLongestName = 0x7FFF; // what a UNICODE_STRING can count
    if (wide.empty() || wide.size() > kLongestName) {
        opened.error = SystemError(wide.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
        return opened;
    }
    UNICODE_STRING text;
    text.Buffer = wide.data();
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, reinterpret_cast<HANDLE>(folder), nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result = ::NtOpenFile(&handle, access | SYNCHRONIZE, &attributes, &status,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT);
    if (result < 0)
        opened.error = errorOfStatus(result);
    else
        opened.handle.reset(reinterpret_cast<NativeHandle>(handle));
    return opened;
}

SystemError errorOfStatus(long status)
{
    return SystemError(static_cast<int>(::RtlNtStatusToDosError(status)));
}

} // namespace platform::win32
