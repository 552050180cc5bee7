#pragma once
// The settings store a test works on: a configuration folder of its own, and another program holding the store's lock.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace testsupport {

// Points XDG_CONFIG_HOME at `configHome` while it lives, so that the store is
// `configHome`/Norvasel/Kestrune.reg; the earlier setting comes back after.
class StoreGuard {
public:
    explicit StoreGuard(std::string configHome)
        : configHome_(std::move(configHome))
    {
        if (const char *saved = std::getenv("XDG_CONFIG_HOME"))
            saved_ = saved;
        ::setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    }
    ~StoreGuard()
    {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    StoreGuard(const StoreGuard &) = delete;
    StoreGuard &operator=(const StoreGuard &) = delete;

    std::string storePath() const { return configHome_ + "/Norvasel/Kestrune.reg"; }
    std::string lockPath() const { return storePath() + ".lock"; }

    // The store file's bytes (with `suffix`: of a file beside it, ".bad").
    std::string read(const std::string &suffix = {}) const
    {
        std::ifstream in(storePath() + suffix, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string &bytes) const
    {
        std::filesystem::create_directories(configHome_ + "/Norvasel");
        std::ofstream(storePath(), std::ios::binary | std::ios::trunc) << bytes;
    }

private:
    std::string configHome_;
    std::optional<std::string> saved_;
};

// Another program holding the settings store's lock: a child process takes
// it and keeps it until release() or the end of the object.
class OtherProgramHoldingTheStore {
public:
    explicit OtherProgramHoldingTheStore(const std::string &lockPath)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
                std::_Exit(1);
            const char held = 'h';
            char any = 0;
            if (::write(fromChild[1], &held, 1) == 1)
                static_cast<void>(::read(toChild[0], &any, 1)); // until the parent lets it go
            std::_Exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        release_ = toChild[1];
        char held = 0;
        holding_ = pid_ > 0 && ::read(fromChild[0], &held, 1) == 1;
        ::close(fromChild[0]);
    }
    ~OtherProgramHoldingTheStore() { release(); }
    OtherProgramHoldingTheStore(const OtherProgramHoldingTheStore &) = delete;
    OtherProgramHoldingTheStore &operator=(const OtherProgramHoldingTheStore &) = delete;

    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }
    void release()
    {
        if (release_ >= 0)
            ::close(std::exchange(release_, -1));
        if (pid_ > 0)
            ::waitpid(std::exchange(pid_, -1), nullptr, 0);
        holding_ = false;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

// Ends the test program when a test runs for longer than any run of it
// should: a wait that does not end shows as a failure, not as a hang.
class Watchdog {
public:
    Watchdog() { ::alarm(20); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;
};

} // namespace testsupport
