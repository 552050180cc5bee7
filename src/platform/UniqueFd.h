#pragma once

#include <unistd.h>

namespace platform {

// A file descriptor closed on every way out of the scope that opened it. Used
// inside the Linux backend only.
class UniqueFd {
public:
    explicit UniqueFd(int fd)
        : fd_(fd)
    {}
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace platform
