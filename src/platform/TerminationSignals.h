#pragma once
// SIGTERM, SIGINT and SIGHUP turned into an ordinary event of the event loop.

#include "platform/posix/UniqueFd.h"

#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// While an object lives, SIGTERM, SIGINT and SIGHUP no longer end the process
// on the spot: the signal handler only writes a byte to a pipe, and the event
// loop calls `onSignal` on the user-interface thread the next time it handles
// events, so a long operation that pumps events itself (the scan, the wipe)
// learns of it there and can end as it ends on Stop. A signal that was ignored
// when the object was made (SIGHUP under nohup, SIGINT of a background job)
// stays ignored. One object at a time; its destruction puts back the earlier
// handlers.
class TerminationSignals final {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the pipe could not be made; the signals then keep their
    // default action.
    bool isActive() const { return readEnd_.valid(); }

private:
    void drainAndReport();

    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

    std::function<void()> onSignal_;
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, kSignals.size()> previous_{};
    std::array<bool, kSignals.size()> installed_{};
};

} // namespace platform
