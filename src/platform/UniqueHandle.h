#pragma once
// The system's handle to an open file or folder, and its one owner.

#include <cstdint>
#include <utility>

namespace platform {

// What the system hands out for an open file or folder: a file descriptor on
// Linux, a HANDLE (pointer-sized) on Windows.
#if defined(_WIN32)
using NativeHandle = std::intptr_t;
#else
using NativeHandle = int;
#endif

// No handle at all (-1: INVALID_HANDLE_VALUE on Windows, no descriptor on Linux).
inline constexpr NativeHandle kNoHandle = -1;

// True for a handle that refers to something open. Windows' pseudo-handles
// (negative values) and null are never owned here.
constexpr bool isOpenHandle(NativeHandle handle)
{
#if defined(_WIN32)
    return handle > 0;
#else
    return handle >= 0;
#endif
}

// Closes a handle (close() on Linux, CloseHandle on Windows).
void closeNativeHandle(NativeHandle handle) noexcept;

// A handle closed on every way out of the scope that owns it. Moves hand the
// handle on; nothing else ever closes it.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(NativeHandle handle)
        : handle_(handle)
    {}
    UniqueHandle(UniqueHandle &&other) noexcept
        : handle_(std::exchange(other.handle_, kNoHandle))
    {}
    UniqueHandle &operator=(UniqueHandle &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.handle_, kNoHandle));
        return *this;
    }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;
    ~UniqueHandle() { reset(); }

    NativeHandle get() const { return handle_; }
    bool valid() const { return isOpenHandle(handle_); }
    // Closes the handle held, if any, and takes `handle` in its place.
    void reset(NativeHandle handle = kNoHandle)
    {
        if (isOpenHandle(handle_))
            closeNativeHandle(handle_);
        handle_ = handle;
    }
    NativeHandle release() { return std::exchange(handle_, kNoHandle); }

private:
    NativeHandle handle_ = kNoHandle;
};

} // namespace platform
