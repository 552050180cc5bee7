#pragma once
// UTF-8 (WTF-8) paths to the UTF-16 the Win32 calls take and back, and the \\?\ form of a path.

#include "platform/Paths.h"
#include "platform/UniqueHandle.h"

#include <string>
#include <string_view>

// Paths are kept as UTF-8 and turned into UTF-16 only at the call. A Windows
// name may hold an unpaired surrogate, which UTF-8 cannot carry; such a unit
// is written as the three bytes its code point would take (WTF-8), so every
// name round-trips. Used inside the Windows backend only.
namespace platform::win32 {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// The path made absolute (against the working folder), '.' and '..' resolved,
// in the \\?\ form (\\?\UNC\ for a share), so that no length limit of the
// plain form applies. Empty for an empty path.
std::wstring extendedPath(const NativePath &path);

// The \\?\ path of what an open handle names; empty when it cannot be read.
// The system is asked first, which follows a rename; where it cannot tell
// (Wine, for paths past 260 characters), the path the folder was opened by
// serves.
std::wstring pathOfHandle(NativeHandle handle);

// Keeps the path a folder was opened by, while the handle stays open.
void rememberOpenedPath(NativeHandle handle, std::wstring path);
// Forgets it when the handle is closed.
void forgetOpenedPath(NativeHandle handle);

} // namespace platform::win32
