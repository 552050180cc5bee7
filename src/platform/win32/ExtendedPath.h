#pragma once
// The \\?\ form of a path for the Win32 calls, and the paths of open handles.

#include "platform/Paths.h"
#include "platform/UniqueHandle.h"

#include <string>

// Used inside the Windows backend only.
namespace platform::win32 {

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
