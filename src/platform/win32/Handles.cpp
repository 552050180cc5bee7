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
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdAnswer {
    ULONGLONG volumeSerialNumber;
    FILE_ID_128 fileId;
};

// How a volume's filesystem numbers its files, as FilesystemTypeCache keeps
// it for the volume's serial number.
constexpr long kWideIds = 1;
constexpr long kIndexHasSequence = 2;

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

// How the volume's filesystem numbers its files.
//
// NTFS's file index is the file's MFT record number with a sequence number
// in its top 16 bits, which NTFS raises each time it frees the record: a new
// file never gets the index of a deleted one, so the sequence number is the
// index's generation. Only a volume that calls itself NTFS and opens files by
// their IDs is taken at its word: FAT and exFAT number a file by its
// directory entry, which a new file may take once it is freed, and Wine
// reports the folders of a Linux filesystem as NTFS numbered by inode, which
// Linux gives out again. ReFS's IDs take 128 bits; its 64-bit index may not
// tell two files apart.
long numberingOf(HANDLE handle)
{
    wchar_t filesystem[MAX_PATH + 1] = {};
    DWORD flags = 0;
    if (!::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, filesystem, MAX_PATH + 1))
        return 0;
    const std::wstring_view name(filesystem);
    long numbering = 0;
    if (name == L"ReFS")
        numbering |= kWideIds;
    if (name == L"NTFS" && (flags & FILE_SUPPORTS_OPEN_BY_FILE_ID) != 0)
        numbering |= kIndexHasSequence;
    return numbering;
}

// The file's 64-bit number: its index, or its folded 128-bit ID where the
// volume's IDs are wide (and the system can tell it: Windows 8 on).
std::optional<std::uint64_t> fileNumberOf(HANDLE handle, const VolumeFacts &volume)
{
    if (FileIdAnswer id{}; volume.wideIds && ::GetFileInformationByHandleEx(handle, kFileIdInfo, &id, sizeof id))
        return folded(id.fileId);
    FILE_INTERNAL_INFORMATION internal{};
    IO_STATUS_BLOCK status{};
    if (::NtQueryInformationFile(handle, &status, &internal, sizeof internal, FileInternalInformation) < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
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

std::optional<VolumeFacts> volumeOf(NativeHandle handle, FilesystemTypeCache *volumes)
{
    const auto native = reinterpret_cast<HANDLE>(handle);
    DWORD serial = 0;
    if (!isOpenHandle(handle))
        return std::nullopt;
    // Some volumes answer no volume query (Wine's for a Linux tmpfs): the
    // serial number the file itself reports serves, and its numbering is
    // then taken as telling nothing beyond the index.
    if (!::GetVolumeInformationByHandleW(native, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(native, &info))
            return std::nullopt;
        return VolumeFacts{info.dwVolumeSerialNumber, false, false};
    }
    std::optional<long> numbering = volumes != nullptr ? volumes->find(serial) : std::nullopt;
    if (!numbering) {
        numbering = numberingOf(native);
        if (volumes != nullptr)
            volumes->remember(serial, *numbering);
    }
    return VolumeFacts{serial, (*numbering & kWideIds) != 0, (*numbering & kIndexHasSequence) != 0};
}

// The creation time is no part of the identity: any program may set it,
// Windows gives a file made under a name freed a few seconds before the old
// file's creation time (tunnelling), so that on FAT a new file could come
// back with both the listed file's index and its creation time; and Wine
// moves it on every write. Where the index alone cannot tell a new file from
// the listed one, `changed` does: a file made after the scan changed after it.
std::optional<HandleFacts> factsOf(NativeHandle handle, const VolumeFacts &volume)
{
    const auto native = reinterpret_cast<HANDLE>(handle);
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!isOpenHandle(handle) || !::GetFileInformationByHandleEx(native, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(native, FileStandardInfo, &standard, sizeof standard))
        return std::nullopt;
    const std::optional<std::uint64_t> number = fileNumberOf(native, volume);
    if (!number)
        return std::nullopt;
    HandleFacts facts;
    facts.attributes = basic.FileAttributes;
    facts.links = standard.NumberOfLinks;
    facts.identity.device = volume.serial;
    facts.identity.inode = *number;
    // Only a listed file's generation is ever weighed (isListedFile).
    if (!facts.isFolder() && volume.indexHasSequence)
        facts.identity.generation = static_cast<std::uint32_t>(facts.identity.inode >> 48);
    // FAT and exFAT keep no change time: the last write time stands in.
    facts.changed = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart != 0 ? basic.ChangeTime.QuadPart
                                                                              : basic.LastWriteTime.QuadPart);
    return facts;
}

std::optional<HandleFacts> factsOf(NativeHandle handle)
{
    const std::optional<VolumeFacts> volume = volumeOf(handle);
    if (!volume)
        return std::nullopt;
    return factsOf(handle, *volume);
}

std::optional<std::uint32_t> attributesOf(NativeHandle handle)
{
    FILE_BASIC_INFO basic{};
    if (!isOpenHandle(handle) ||
        !::GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(handle), FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    return basic.FileAttributes;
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
