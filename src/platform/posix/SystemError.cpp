// The system's reasons on Linux: errno numbers and their texts; closing a descriptor.

#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

SystemError SystemError::last()
{
    return SystemError(errno);
}

bool SystemError::nameTaken() const
{
    return code_ == EEXIST;
}

bool SystemError::notFound() const
{
    return code_ == ENOENT || code_ == ENOTDIR;
}

bool SystemError::outOfHandles() const
{
    return code_ == EMFILE || code_ == ENFILE;
}

std::string errorText(SystemError error)
{
    return std::strerror(error.code());
}

void closeNativeHandle(NativeHandle handle) noexcept
{
    ::close(handle);
}

} // namespace platform
