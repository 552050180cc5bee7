// The version text of a program file on Windows: the file version of its VERSIONINFO resource.
#include "platform/OwnVersion.h"

#include "platform/WideText.h"

#include <windows.h>
// After windows.h, whose types it uses; WIN32_LEAN_AND_MEAN leaves it out.
#include <winver.h>

#include <cstdio>
#include <vector>

namespace platform {
namespace {

constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
// RT_VERSION, in the wide form whatever the character set of the build.
const LPCWSTR kVersionResourceType = MAKEINTRESOURCEW(16);

// The file version of a version block, "%d.%d.%d.%d" from the high and low
// words of dwFileVersionMS and dwFileVersionLS (not the product version).
std::optional<std::string> fileVersionOf(const void *block)
{
    void *found = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block, L"\\", &found, &length) || found == nullptr || length < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    const auto *info = static_cast<const VS_FIXEDFILEINFO *>(found);
    if (info->dwSignature != kFixedFileInfoSignature)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(info->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(info->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(info->dwFileVersionLS)),
                  static_cast<unsigned>(LOWORD(info->dwFileVersionLS)));
    return std::string(text);
}

} // namespace

std::optional<std::string> programFileVersion(const NativePath &file)
{
    const std::wstring path = win32::wideFromUtf8(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return std::nullopt;
    return fileVersionOf(block.data());
}

std::optional<std::string> ownVersion()
{
    // The block as the program was loaded with it, so that it holds after
    // the program's file has been renamed away and replaced by an upgrade.
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), kVersionResourceType);
    if (resource == nullptr)
        return std::nullopt;
    const DWORD size = SizeofResource(nullptr, resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void *data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr || size == 0)
        return std::nullopt;
    // VerQueryValueW may write into the block it is given: it gets a copy.
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::vector<unsigned char> block(bytes, bytes + size);
    return fileVersionOf(block.data());
}

} // namespace platform
