// Standard output and standard error on Linux: isatty and write(2) on descriptors 1 and 2.

#include "platform/StandardStreams.h"

#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

int descriptorOf(StandardStream stream)
{
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

bool isTerminal(StandardStream stream)
{
    return ::isatty(descriptorOf(stream)) == 1;
}

bool takesLineControl(StandardStream stream)
{
    return isTerminal(stream);
}

SystemError writeText(StandardStream stream, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptorOf(stream), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return SystemError::last();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace platform
