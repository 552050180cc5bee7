#pragma once
// The Linux backend's name for the one owner of a handle: a file descriptor.

#include "platform/UniqueHandle.h"

namespace platform {

// On Linux a handle is a file descriptor, owned by UniqueHandle.
using UniqueFd = UniqueHandle;

} // namespace platform
