// Native paths and the small questions asked about them: the program's own file, folders, mount points.
#pragma once

#include <string>
#include <string_view>

// Paths as the kernel has them: file names on Linux are bytes, and a name that
// is not valid UTF-8 must still be found, shown and acted on. Every path the
// program acts on is kept in this form; display text is made from it for the
// user, never the other way round.
namespace platform {

using NativePath = std::string;

// The separator between a path's names that the program writes: '/' on Linux,
// '\\' on Windows (where '/' is read as one too).
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The running program's own file, links resolved; empty if it cannot be read.
NativePath executablePath();

// Tests place a program folder of their own (with Langs/ and sound/ of their
// choosing); an empty path goes back to the real one.
void overrideExecutablePathForTesting(NativePath path);

// Everything up to and including the last separator (on Windows also a
// drive's ':'), or nothing if there is none.
NativePath folderPart(std::string_view path);

// The folder with a trailing separator ensured.
NativePath withTrailingSlash(std::string_view folder);

// The mount point of the filesystem that holds the path, with a trailing '/'.
NativePath mountPointOf(const NativePath &path);

// True when the path names a folder, following links.
bool folderExists(const NativePath &path);

// True when the path names something that is not a folder, following links.
bool fileExists(const NativePath &path);

} // namespace platform
