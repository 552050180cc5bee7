// The system's requests to end the program turned into an ordinary event of the event loop.
#pragma once

#include "platform/UniqueHandle.h"

#include <functional>
#include <memory>

namespace platform {

// While an object lives, the system's requests to end the program no longer
// end the process on the spot: on Linux SIGTERM, SIGINT and SIGHUP, whose
// handler only writes a byte to a pipe; on Windows a console's Ctrl+C,
// Ctrl+Break, close, logoff and shutdown events, whose handler only sets an
// event. The event loop watches pendingHandle(); when it turns readable
// (signalled), the loop calls deliverPending, which calls `onSignal` on the
// user-interface thread, so a long operation that pumps events itself (the
// scan, the wipe) learns of it there and can end as it ends on Stop. A signal
// that was ignored when the object was made (SIGHUP under nohup, SIGINT of a
// background job) stays ignored. One object at a time; its destruction puts
// back the earlier handlers.
class TerminationSignals final {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the object could not be set up; the requests then keep their
    // default action.
    bool isActive() const;

    // Readable (a pipe's read end on Linux) or signalled (an event on Windows)
    // while a request has come and not yet been delivered; kNoHandle when the
    // object is not active.
    NativeHandle pendingHandle() const;

    // Takes the pending requests and calls `onSignal` once for those that
    // came since the last call; nothing when none came.
    void deliverPending();

    // The handlers and the handles they write to; the system's own.
    struct Installed;

private:
    std::function<void()> onSignal_;
    std::unique_ptr<Installed> installed_;
};

} // namespace platform
