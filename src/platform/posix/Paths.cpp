// Native paths on Linux: /proc/self/exe, stat and the mount point by device.
#include "platform/Paths.h"
#include "platform/TestHooks.h"

#include <array>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

NativePath executablePath()
{
    if (!hooks::executablePathOverride().empty())
        return hooks::executablePathOverride();
    std::array<char, PATH_MAX + 1> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return NativePath(buffer.data(), static_cast<std::size_t>(length));
}

NativePath folderPart(std::string_view path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return NativePath(path.substr(0, slash + 1));
}

NativePath withTrailingSlash(std::string_view folder)
{
    NativePath result(folder);
    if (result.empty() || result.back() != '/')
        result.push_back('/');
    return result;
}

NativePath mountPointOf(const NativePath &path)
{
    // Walk up from the path while the parent lies on the same device; the last
    // folder before the device changes (or the root) is the mount point.
    NativePath current = path;
    while (current.size() > 1 && current.back() == '/')
        current.pop_back();
    struct stat own {};
    if (current.empty() || ::stat(current.c_str(), &own) != 0)
        return "/";
    while (current.size() > 1) {
        const auto slash = current.rfind('/');
        NativePath parent = slash == 0 ? NativePath("/") : current.substr(0, slash);
        struct stat above {};
        if (::stat(parent.c_str(), &above) != 0 || above.st_dev != own.st_dev)
            break;
        current = std::move(parent);
    }
    return withTrailingSlash(current);
}

bool folderExists(const NativePath &path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const NativePath &path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace platform
