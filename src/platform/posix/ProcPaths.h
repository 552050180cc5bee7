#pragma once
// Paths under /proc/self/fd that reach the file an open descriptor holds, without a name of its own.

#include <string>

// Linux gives no call that changes a file's mode or extended attributes, or
// opens its data, through a descriptor opened with O_PATH; the descriptor's
// entry under /proc/self/fd reaches exactly the file it holds, whatever names
// it bears meanwhile. Used inside the Linux backend only.
namespace platform {

// "/proc/self/fd/<fd>", or empty when /proc is not mounted.
std::string descriptorPath(int fd);

// "/proc/self/fd/<folder>/<name>": the entry `name` of the open folder, or
// empty when /proc is not mounted.
std::string entryPathThrough(int folder, const char *name);

} // namespace platform
