// Native paths on Windows: GetModuleFileNameW, GetFileAttributesW and the volume root of a path.
#include "platform/Paths.h"
#include "platform/TestHooks.h"

#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace platform {
namespace {

// Answers path questions with Windows calls and hands the results back as UTF-8. The two existence
// checks share one attribute lookup, made on the extended form of the path, while the cutting and
// slash helpers work on the text alone and never touch the disk. Nothing is kept between calls.
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The attributes of what the path names, links followed; nothing when it
// cannot be found.
std::optional<DWORD> attributesOf(const NativePath &path)
{
    if (path.empty())
        return std::nullopt;
    const DWORD attributes = ::GetFileAttributesW(win32::extendedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return attributes;
}

} // namespace

NativePath executablePath()
{
    if (!hooks::executablePathOverride().empty())
        return hooks::executablePathOverride();
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A cut-short name reports the full buffer size, so only a smaller length proves it whole:
        // 261 of 261 means another try with 522.
        if (length < buffer.size())
            return win32::utf8FromWide(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2); // cut short: try a larger buffer
    }
}

NativePath folderPart(std::string_view path)
{
    // The colon counts as a cut, so "C:a.txt" gives "C:", and a bare "a.txt" gives an empty path.
    const auto cut = path.find_last_of("\\/:");
    if (cut == std::string_view::npos)
        return {};
    return NativePath(path.substr(0, cut + 1));
}

NativePath withTrailingSlash(std::string_view folder)
{
    NativePath result(folder);
    // An empty folder becomes a lone separator, not an empty path.
    if (result.empty() || !isSeparator(result.back()))
        result.push_back(kPathSeparator);
    return result;
}

NativePath mountPointOf(const NativePath &path)
{
    const std::wstring wide = win32::wideFromUtf8(path);
    // The root can be longer than a short relative path, hence the extra room.
    std::vector<wchar_t> buffer(wide.size() + MAX_PATH + 1);
    if (wide.empty() || !::GetVolumePathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())))
        return "C:\\";
    return withTrailingSlash(win32::utf8FromWide(buffer.data()));
}

bool folderExists(const NativePath &path)
{
    const auto attributes = attributesOf(path);
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool fileExists(const NativePath &path)
{
    const auto attributes = attributesOf(path);
    // A path that cannot be looked up is neither file nor folder, so this is not the opposite of
    // folderExists.
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace platform
