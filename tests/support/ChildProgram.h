// The program run as a child process in tests: its arguments, environment, user, output and exit status.
#pragma once

#include "support/TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// How the child is started. Without a display unless `environment` gives one:
// DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed first.
struct ChildLaunch {
    std::vector<std::string> arguments; // after the program's name
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<uid_t> user;     // run as this user (and its group of the same number)
    std::string workingFolder;     // the test's own when empty
    bool stderrOnTerminal = false; // stderr is a pseudo-terminal, not a pipe
    std::string stdoutFile;        // stdout is this file (such as /dev/full), not a pipe
};

struct ChildResult {
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// A child process running `program`, with its stdout and stderr read by the test.
class ChildProgram {
public:
    ChildProgram(const std::string &program, const ChildLaunch &launch)
    {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 ||
            !(launch.stderrOnTerminal ? openTerminal(err) : ::pipe2(err, O_CLOEXEC) == 0))
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int stdoutTarget =
                launch.stdoutFile.empty() ? out[1] : ::open(launch.stdoutFile.c_str(), O_WRONLY | O_CLOEXEC);
            if (stdoutTarget < 0)
                ::_exit(127);
            ::dup2(stdoutTarget, STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                ::unsetenv(name);
            for (const auto &[name, value] : launch.environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            if (!launch.workingFolder.empty() && ::chdir(launch.workingFolder.c_str()) != 0)
                ::_exit(127);
            if (launch.user &&
                (::setgroups(0, nullptr) != 0 || ::setgid(*launch.user) != 0 || ::setuid(*launch.user) != 0))
                ::_exit(127);
            std::vector<char *> argv{const_cast<char *>(program.c_str())};
            for (const std::string &argument : launch.arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProgram()
    {
        if (pid_ > 0 && !finished_) {
            ::kill(pid_, SIGKILL);
            finish();
        }
    }
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;

    pid_t pid() const { return pid_; }

    // Reads the output to its end and waits for the child.
    ChildResult finish()
    {
        ChildResult result;
        finished_ = true;
        if (pid_ <= 0)
            return result; // the child could not be started
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        std::string *sinks[2] = {&result.out, &result.err};
        int open = 2;
        while (open > 0 && ::poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                char buffer[4096];
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

private:
    // A pseudo-terminal as a pair like a pipe's: [0] the side the test reads,
    // [1] the terminal the child writes to.
    static bool openTerminal(int ends[2])
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            if (master >= 0)
                ::close(master);
            return false;
        }
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0) {
            ::close(master);
            return false;
        }
        ends[0] = master;
        ends[1] = terminal;
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool finished_ = false;
};

inline ChildResult runChild(const std::string &program, const ChildLaunch &launch)
{
    return ChildProgram(program, launch).finish();
}

// A copy of a program file alone in a temporary folder that every user may
// enter. A test that runs the program as another user runs the copy: the
// build tree may lie below a folder that only its owner can enter (Debian
// makes home folders 0700), where another user could not even start it. The
// copy also shows what the program does with nothing beside it.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string &program)
        : path_(folder_.path(std::filesystem::path(program).filename().native()))
    {
        std::error_code error;
        if (::chmod(folder_.root().c_str(), 0755) != 0 || !std::filesystem::copy_file(program, path_, error) ||
            ::chmod(path_.c_str(), 0755) != 0)
            path_.clear();
    }

    // Empty when the copy could not be made.
    const std::string &path() const { return path_; }

    // True when the user can reach and start the copy: false where the
    // temporary folder itself lies below a folder the user cannot enter.
    bool runnableBy(uid_t user) const
    {
        if (path_.empty())
            return false;
        const pid_t child = ::fork();
        if (child == 0) {
            const bool runnable = ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0 &&
                                  ::access(path_.c_str(), X_OK) == 0;
            ::_exit(runnable ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    TempTree folder_;
    std::string path_;
};

// A child process that keeps running while the test talks to it: its
// standard output is read a line at a time, and it is killed and waited for
// when the object goes. Started with the C library's fork, which the
// sanitizers follow; its standard error goes where the test's goes.
class RunningChild {
public:
    RunningChild(const std::string &program, const std::vector<std::string> &arguments)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char *> argv{const_cast<char *>(program.c_str())};
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            ::execvp(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~RunningChild()
    {
        if (out_ >= 0)
            ::close(out_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    RunningChild(const RunningChild &) = delete;
    RunningChild &operator=(const RunningChild &) = delete;

    bool started() const { return pid_ > 0; }

    // The next line of its output, without the line end; nothing when none
    // came within the time or the output ended.
    std::optional<std::string> nextLine(int timeoutMs = 10000)
    {
        for (;;) {
            if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            char chunk[4096];
            if (::poll(&ready, 1, timeoutMs) <= 0)
                return std::nullopt;
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            buffered_.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

} // namespace testsupport
