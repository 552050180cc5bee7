// Language-file lookups on Windows: GetPrivateProfileStringW for UTF-16 files, the program's own decoder for the rest.
#include "platform/ProfileReader.h"

#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"
#include "text/ProfileText.h"
#include "text/TextDecoding.h"

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// What tells one content of the file at a path from another without opening
// it: its attributes, creation and last write times and size, all that one
// GetFileAttributesExW gives. It opens nothing, so the file is never held
// open while the user edits, replaces or deletes it (a handle kept open would
// keep a replacing rename or a delete from finishing on older Windows), and
// it costs a few microseconds where an open costs thirty and the file's
// identity, which asks the volume, over a hundred under Wine. A new file put
// under the name has a creation time of its own, unless Windows' tunnelling
// gives it the old one within seconds of the old file's going; its write time
// or size then tells it apart, as they tell an edit.
struct FileStamp {
    WIN32_FILE_ATTRIBUTE_DATA facts{};

    static std::optional<FileStamp> at(const std::wstring &path)
    {
        FileStamp stamp;
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &stamp.facts) ||
            (stamp.facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return std::nullopt;
        return stamp;
    }
    bool operator==(const FileStamp &other) const
    {
        const WIN32_FILE_ATTRIBUTE_DATA &a = facts;
        const WIN32_FILE_ATTRIBUTE_DATA &b = other.facts;
        return a.dwFileAttributes == b.dwFileAttributes && a.nFileSizeHigh == b.nFileSizeHigh &&
               a.nFileSizeLow == b.nFileSizeLow && CompareFileTime(&a.ftCreationTime, &b.ftCreationTime) == 0 &&
               CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
    }
    // Whether a content read at `readAt` is told from every later one by
    // this stamp. FAT keeps write times in steps of two seconds, so a write
    // within the step of the last one, after the read, may leave the stamp
    // as it was; once the step is over at the read, a later write gives
    // another time. A link's stamp is its own, not its target's: it never
    // vouches for the content.
    bool vouchesForReadAt(const FILETIME &readAt) const
    {
        constexpr std::uint64_t kWriteTimeStep = 2 * 10'000'000; // FILETIME units, 100 ns
        if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return false;
        return ticksOf(readAt) >= ticksOf(facts.ftLastWriteTime) + kWriteTimeStep;
    }

private:
    static std::uint64_t ticksOf(const FILETIME &time)
    {
        return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    }
};

// The file, opened for reading (links followed) when it is a regular file of
// at most kProfileFileMaxSize bytes; a folder, a device or a pipe gives
// nothing.
struct OpenedProfile {
    UniqueHandle handle;
    DWORD size = 0;
};

std::optional<OpenedProfile> openProfile(const std::wstring &path)
{
    UniqueHandle owned(reinterpret_cast<NativeHandle>(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!owned.valid())
        return std::nullopt;
    const HANDLE handle = reinterpret_cast<HANDLE>(owned.get());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || info.nFileSizeHigh != 0 ||
        info.nFileSizeLow > static_cast<DWORD>(kProfileFileMaxSize))
        return std::nullopt;
    return OpenedProfile{std::move(owned), info.nFileSizeLow};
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

// One content of the current language file, read for one section. Lookups
// come one per text shown (one per row of a scan), all for the one current
// language file, so one is kept.
struct ReadProfile {
    NativePath file;
    std::wstring path; // the file's full \\?\ form
    std::string section;
    FileStamp stamp;
    // A file with the UTF-16 mark is the system reader's: its answers, by key
    // as asked, nothing for a missing key. Any other is read here.
    bool systemRead = false;
    std::unordered_map<std::string, std::optional<std::string>> systemAnswers;
    text::ProfileSection decoded;

    std::optional<std::string> find(std::string_view key)
    {
        if (!systemRead)
            return decoded.find(key);
        const std::string asked(key);
        const auto known = systemAnswers.find(asked);
        if (known != systemAnswers.end())
            return known->second;
        return systemAnswers.emplace(asked, systemProfileString(file, section, key)).first->second;
    }
};

// Reads the file at `path` for the section: nothing when it is no regular
// file that can be read.
std::optional<ReadProfile> readProfile(const NativePath &file, std::wstring path, std::string_view section,
                                       const FileStamp &stamp)
{
    const std::optional<OpenedProfile> opened = openProfile(path);
    if (!opened)
        return std::nullopt;
    const auto handle = reinterpret_cast<HANDLE>(opened->handle.get());
    ReadProfile read{file, std::move(path), std::string(section), stamp, false, {}, {}};
    // The \\?\ form is not one the profile reader takes: a long path is
    // read by the program's own reader.
    if (file.size() < MAX_PATH && startsWithUtf16LittleEndianMark(handle)) {
        read.systemRead = true;
        return read;
    }
    const std::optional<std::string> bytes = readAll(handle, opened->size);
    if (!bytes)
        return std::nullopt;
    read.decoded = text::ProfileSection(text::decodeTextFile(*bytes), section);
    return read;
}

struct ProfileCache {
    std::mutex lock;
    std::optional<ReadProfile> kept;
};

ProfileCache &profileCache()
{
    static ProfileCache cache;
    return cache;
}

} // namespace

std::optional<std::string> readProfileString(const NativePath &file, std::string_view section, std::string_view key)
{
    ProfileCache &cache = profileCache();
    const std::lock_guard guard(cache.lock);
    std::optional<ReadProfile> &kept = cache.kept;
    const bool sameFile = kept && kept->file == file && kept->section == section;
    std::wstring path = sameFile ? kept->path : win32::extendedPath(file);
    // The stamp is taken before the file is read: a change while it is read
    // then shows at the next lookup.
    const std::optional<FileStamp> stamp = FileStamp::at(path);
    if (!stamp) {
        kept.reset();
        return std::nullopt;
    }
    if (sameFile && kept->stamp == *stamp)
        return kept->find(key);
    FILETIME readAt{};
    GetSystemTimeAsFileTime(&readAt);
    std::optional<ReadProfile> read = readProfile(file, std::move(path), section, *stamp);
    kept.reset();
    if (!read)
        return std::nullopt;
    if (!stamp->vouchesForReadAt(readAt))
        return read->find(key); // serves this lookup; the next one reads anew
    kept = std::move(read);
    return kept->find(key);
}

} // namespace platform
