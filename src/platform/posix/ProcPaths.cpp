// Paths under /proc/self/fd that reach the file an open descriptor holds.

#include "platform/posix/ProcPaths.h"

#include <unistd.h>

namespace platform {
namespace {

bool procMounted()
{
    static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
    return mounted;
}

} // namespace

std::string descriptorPath(int fd)
{
    return procMounted() ? "/proc/self/fd/" + std::to_string(fd) : std::string();
}

std::string entryPathThrough(int folder, const char *name)
{
    return procMounted() ? "/proc/self/fd/" + std::to_string(folder) + "/" + name : std::string();
}

} // namespace platform
