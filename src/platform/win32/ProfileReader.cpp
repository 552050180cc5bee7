// Language-file lookups on Windows: GetPrivateProfileStringW for UTF-16 files, the program's own decoder for the rest.
#include "platform/ProfileReader.h"

#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"
#include "text/ProfileText.h"
#include "text/TextDecoding.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <string>

// Why two readers. The language files beside the program come in three
// encodings: UTF-16 with a byte-order mark, UTF-8 with a mark and UTF-8
// without one (a Windows-1252 file may come from an older editor too). The
// Windows profile reader takes a file with the UTF-16 (little-endian) mark as
// UTF-16 and every other file as text in the system's ANSI code page: a UTF-8
// file without its mark then comes out garbled, Windows-1252 comes out right
// only where that is the code page, and whether the UTF-8 mark is recognised
// differs between Windows and Wine. The program shows the same texts on every
// system and on Linux, so GetPrivateProfileStringW reads only the files it
// reads faithfully everywhere, those with the UTF-16LE mark; the others are
// decoded with the program's own decoder (text/TextDecoding.h) and looked up
// by the same rules as on Linux (text/ProfileText.h).
namespace platform {
namespace {

using win32::wideFromUtf8;

// What tells one content of a file from another: its identity, its size and
// the time of its last write.
struct FileStamp {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    FILETIME written{};

    static FileStamp of(const BY_HANDLE_FILE_INFORMATION &info)
    {
        return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                info.nFileSizeHigh,        info.nFileSizeLow,   info.ftLastWriteTime};
    }
    bool operator==(const FileStamp &other) const
    {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow &&
               sizeHigh == other.sizeHigh && sizeLow == other.sizeLow && CompareFileTime(&written, &other.written) == 0;
    }
};

struct OpenedProfile {
    UniqueHandle handle;
    FileStamp stamp;
    DWORD size = 0;
};

// The file, opened for reading (links followed) when it is a regular file of
// at most kProfileFileMaxSize bytes; a folder, a device or a pipe gives
// nothing.
std::optional<OpenedProfile> openProfile(const NativePath &file)
{
    UniqueHandle owned(reinterpret_cast<NativeHandle>(CreateFileW(
        win32::extendedPath(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!owned.valid())
        return std::nullopt;
    const HANDLE handle = reinterpret_cast<HANDLE>(owned.get());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || info.nFileSizeHigh != 0 ||
        info.nFileSizeLow > static_cast<DWORD>(kProfileFileMaxSize))
        return std::nullopt;
    return OpenedProfile{std::move(owned), FileStamp::of(info), info.nFileSizeLow};
}

std::optional<std::string> readAll(HANDLE handle, DWORD size)
{
    std::string bytes(size, '\0');
    DWORD total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(handle, bytes.data() + total, size - total, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        total += got;
    }
    bytes.resize(total);
    return bytes;
}

bool startsWithUtf16LittleEndianMark(HANDLE handle)
{
    unsigned char mark[2] = {};
    DWORD got = 0;
    LARGE_INTEGER start{};
    const bool read = ReadFile(handle, mark, sizeof mark, &got, nullptr) && got == sizeof mark;
    SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
    return read && mark[0] == 0xFF && mark[1] == 0xFE;
}

// GetPrivateProfileStringW gives its default for a missing key, so a missing
// key is told from a stored one by asking with two different defaults: only
// a missing key gives back each of them.
constexpr const wchar_t *kFirstAbsentMark = L"\x1F<absent>\x1F";
constexpr const wchar_t *kSecondAbsentMark = L"\x1F<missing>\x1F";

std::wstring profileString(const std::wstring &section, const std::wstring &key, const wchar_t *fallback,
                           const std::wstring &file)
{
    wchar_t buffer[text::kProfileValueMaxLength + 1] = {};
    const DWORD length = GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback, buffer,
                                                  static_cast<DWORD>(text::kProfileValueMaxLength + 1), file.c_str());
    std::wstring value(buffer, length);
    // As the reader on Linux does, a cut never leaves half of a character
    // that takes two units.
    if (value.size() == text::kProfileValueMaxLength && value.back() >= 0xD800 && value.back() <= 0xDBFF)
        value.pop_back();
    return value;
}

// The file's full path: given a name without one, the profile reader would
// look in the Windows folder.
std::wstring fullPath(const NativePath &file)
{
    const std::wstring wide = wideFromUtf8(file);
    std::wstring full(MAX_PATH + 1, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return wide;
    full.resize(length);
    return full;
}

std::optional<std::string> systemProfileString(const NativePath &file, std::string_view section, std::string_view key)
{
    const std::wstring wideFile = fullPath(file);
    const std::wstring wideSection = wideFromUtf8(section);
    const std::wstring wideKey = wideFromUtf8(key);
    std::wstring value = profileString(wideSection, wideKey, kFirstAbsentMark, wideFile);
    if (value == kFirstAbsentMark) {
        value = profileString(wideSection, wideKey, kSecondAbsentMark, wideFile);
        if (value == kSecondAbsentMark)
            return std::nullopt;
    }
    return win32::utf8FromWide(value);
}

// The section last read by the program's own reader. Lookups come one per
// text shown, all for the one current language file, so one entry is enough.
struct DecodedCache {
    std::mutex lock;
    NativePath file;
    std::optional<FileStamp> stamp;
    text::ProfileSection section;
};

DecodedCache &decodedCache()
{
    static DecodedCache cache;
    return cache;
}

} // namespace

std::optional<std::string> readProfileString(const NativePath &file, std::string_view section, std::string_view key)
{
    const std::optional<OpenedProfile> opened = openProfile(file);
    if (!opened)
        return std::nullopt;
    // The \\?\ form is not one the profile reader takes: a long path is read
    // by the program's own reader.
    if (file.size() < MAX_PATH && startsWithUtf16LittleEndianMark(reinterpret_cast<HANDLE>(opened->handle.get())))
        return systemProfileString(file, section, key);

    DecodedCache &cache = decodedCache();
    const std::lock_guard guard(cache.lock);
    if (cache.file != file || !cache.stamp || !(*cache.stamp == opened->stamp) || cache.section.name() != section) {
        const std::optional<std::string> bytes = readAll(reinterpret_cast<HANDLE>(opened->handle.get()), opened->size);
        if (!bytes)
            return std::nullopt;
        cache.file = file;
        cache.stamp = opened->stamp;
        cache.section = text::ProfileSection(text::decodeTextFile(*bytes), section);
    }
    return cache.section.find(key);
}

} // namespace platform
