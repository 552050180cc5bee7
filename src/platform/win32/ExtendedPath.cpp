// The \\?\ form of paths for the Win32 calls, and the paths that open folders were opened by.

#include "platform/win32/ExtendedPath.h"

#include "platform/WideText.h"

#include <windows.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::win32 {
namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";
// The longest path Windows takes, in UTF-16 units.
constexpr std::size_t kLongestPath = 32768;

// The plain form of a \\?\ path, which GetFullPathNameW resolves.
std::wstring plainForm(std::wstring path)
{
    if (path.starts_with(kExtendedUncPrefix))
        return L"\\\\" + path.substr(kExtendedUncPrefix.size());
    if (path.starts_with(kExtendedPrefix))
        return path.substr(kExtendedPrefix.size());
    return path;
}

// The paths folders were opened by, for the handles still open. The scan's
// reading thread opens folders too, hence the lock.
struct OpenedPaths {
    std::mutex mutex;
    std::unordered_map<NativeHandle, std::wstring> paths;
};

OpenedPaths &openedPaths()
{
    static OpenedPaths known;
    return known;
}

std::wstring rememberedPath(NativeHandle handle)
{
    OpenedPaths &known = openedPaths();
    const std::lock_guard lock(known.mutex);
    const auto found = known.paths.find(handle);
    return found == known.paths.end() ? std::wstring() : found->second;
}

} // namespace

void rememberOpenedPath(NativeHandle handle, std::wstring path)
{
    OpenedPaths &known = openedPaths();
    const std::lock_guard lock(known.mutex);
    known.paths[handle] = std::move(path);
}

void forgetOpenedPath(NativeHandle handle)
{
    OpenedPaths &known = openedPaths();
    const std::lock_guard lock(known.mutex);
    known.paths.erase(handle);
}

std::wstring extendedPath(const NativePath &path)
{
    if (path.empty())
        return {};
    const std::wstring plain = plainForm(wideFromUtf8(path));
    std::vector<wchar_t> buffer(plain.size() + MAX_PATH + 1);
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(plain.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            return kExtendedPrefix.data() + plain;
        if (length < buffer.size()) {
            std::wstring full(buffer.data(), length);
            if (full.starts_with(L"\\\\"))
                return std::wstring(kExtendedUncPrefix) + full.substr(2);
            return std::wstring(kExtendedPrefix) + full;
        }
        buffer.resize(length + 1);
    }
}

std::wstring pathOfHandle(NativeHandle handle)
{
    const auto native = reinterpret_cast<HANDLE>(handle);
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(native, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        // Too small a buffer is told by the length it needs, or (Wine) by
        // ERROR_MORE_DATA alone.
        if (length == 0 && ::GetLastError() == ERROR_MORE_DATA && buffer.size() < kLongestPath) {
            buffer.resize(kLongestPath);
            continue;
        }
        if (length == 0)
            return rememberedPath(handle);
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            return path.starts_with(kExtendedPrefix) ? path : std::wstring(kExtendedPrefix) + path;
        }
        buffer.resize(length + 1);
    }
}

} // namespace platform::win32
