// UTF-8 (WTF-8) to UTF-16 and back, and the \\?\ form of paths, for the Win32 calls.

#include "platform/win32/WideText.h"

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

// The code point that starts at `at`, and the bytes it takes; U+FFFD for one
// byte that starts no sequence. Surrogate code points are taken as they come
// (WTF-8).
char32_t decodeOne(std::string_view text, std::size_t at, std::size_t &length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto continuation = [&](std::size_t i) { return at + i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    length = 1;
    if (lead < 0x80)
        return lead;
    if (lead >= 0xC2 && lead < 0xE0 && continuation(1)) {
        length = 2;
        return char32_t(lead & 0x1F) << 6 | (byte(1) & 0x3F);
    }
    if (lead >= 0xE0 && lead < 0xF0 && continuation(1) && continuation(2)) {
        const char32_t value = char32_t(lead & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        if (value >= 0x800) {
            length = 3;
            return value;
        }
    }
    if (lead >= 0xF0 && lead < 0xF5 && continuation(1) && continuation(2) && continuation(3)) {
        const char32_t value = char32_t(lead & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 |
                               char32_t(byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        if (value >= 0x10000 && value <= 0x10FFFF) {
            length = 4;
            return value;
        }
    }
    return 0xFFFD;
}

void encodeOne(char32_t value, std::string &out)
{
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

bool isHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool isLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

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

std::wstring wideFromUtf8(std::string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        const char32_t value = decodeOne(text, at, length);
        at += length;
        if (value >= 0x10000) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(value));
        }
    }
    return wide;
}

std::string utf8FromWide(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            encodeOne(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00), out);
            ++i;
        } else {
            encodeOne(static_cast<char32_t>(unit), out); // an unpaired surrogate as its own code point
        }
    }
    return out;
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
