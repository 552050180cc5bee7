#pragma once
// Fixtures shared by the tests of the Delete command and of the delete engine.

#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <span>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

inline bool nameExists(const platform::NativePath &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A folder in which no name can be added, renamed or removed while the object
// lives: immutable for root, without write permission for anyone else.
class UnchangeableFolder {
public:
    explicit UnchangeableFolder(platform::NativePath folder)
        : folder_(std::move(folder))
    {
        if (::geteuid() == 0) {
            const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0)
                ::close(fd);
        } else {
            ::chmod(folder_.c_str(), 0555);
        }
    }
    ~UnchangeableFolder()
    {
        if (immutable_) {
            const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(folder_.c_str(), 0755);
    }
    UnchangeableFolder(const UnchangeableFolder &) = delete;
    UnchangeableFolder &operator=(const UnchangeableFolder &) = delete;

    // False where this filesystem or these rights do not allow it.
    bool works() const
    {
        const platform::NativePath probe = folder_ + "/probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    platform::NativePath folder_;
    bool immutable_ = false;
};

inline std::string settingName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "PermanentDelete" : "PlainDelete";
}

// Counts the writes of wipes while it lives.
class WriteCounter {
public:
    WriteCounter()
    {
        platform::observeFileEventsForTesting(
            [this](platform::FileEvent event, std::uint64_t, std::span<const unsigned char>) {
                writes_ += event == platform::FileEvent::Write ? 1 : 0;
            });
    }
    ~WriteCounter() { platform::observeFileEventsForTesting({}); }
    WriteCounter(const WriteCounter &) = delete;
    WriteCounter &operator=(const WriteCounter &) = delete;
    int writes() const { return writes_; }

private:
    int writes_ = 0;
};

} // namespace testsupport
