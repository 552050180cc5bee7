// SIGTERM, SIGINT and SIGHUP turned into an ordinary event of the event loop.
#pragma once

#include "platform/posix/UniqueFd.h"

#include <array>
#include <csignal>
#include <functional>

namespace platform {

// While an object lives, SIGTERM, SIGINT and SIGHUP no longer end the process
// on the spot: the signal handler only writes a byte to a pipe whose read end
// (pendingFd) the event loop watches; when it turns readable, the loop calls
// deliverPending, which calls `onSignal` on the user-interface thread, so a long operation that pumps events itself
// (the scan, the wipe) learns of it there and can end as it ends on Stop. A signal that was ignored when the object was
// made (SIGHUP under nohup, SIGINT of a background job) stays ignored. One object at a time; its destruction puts back
// the earlier handlers.
class TerminationSignals final {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the pipe could not be made; the signals then keep their
    // default action.
    bool isActive() const { return readEnd_.valid(); }

    // Readable while a signal has come and not yet been delivered; -1 when
    // the object is not active.
    int pendingFd() const { return readEnd_.get(); }

    // Empties the pipe and calls `onSignal` once for the signals that came
    // since the last call.
    void deliverPending();

private:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

    std::function<void()> onSignal_;
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::array<struct sigaction, kSignals.size()> previous_{};
    std::array<bool, kSignals.size()> installed_{};
};

} // namespace platform
