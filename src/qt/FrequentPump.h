#pragma once
// The event pumps of the long operations on the user-interface thread (scan, wipe, waiting for the update query).

#include <chrono>
#include <memory>

namespace qt {

// Handle every event that is waiting on the calling (user-interface) thread,
// then return.
void pumpMessages();

// A message pump for a loop that pumps thousands of times a second, such as
// the wipe before every 4096-byte block. Every call handles every event that
// is waiting, as pumpMessages does; but where the event loop lets us watch
// its sources, a call with nothing waiting costs one poll of their
// descriptors and a clock read instead of a full dispatch round.
//
// With an input delay, a call with nothing known to be waiting looks at those
// descriptors only once that long has passed since it last looked: input
// (from the display server, a socket, or events posted to the loop) then
// waits up to that long, while a timer is still handled at the first call
// after it falls due. A loop that pumps before every one of hundreds of
// thousands of steps that make no system call (the scan's directory entries)
// would otherwise spend most of its time in those looks. Such calls, a
// fraction of a microsecond apart, cost a clock read each as much as the
// rest of the step, so with an input delay the clock is read only every few
// calls while they come that close: a due timer then waits those few calls
// more, and a caller whose next call may come late (after a wait) says so
// with forget().
//
// One object serves one stretch of the loop in which no code but the pump
// itself touches the event loop between calls (between blocks the wipe only
// writes and flushes); what it learnt about the sources is not carried over.
class FrequentPump {
public:
    explicit FrequentPump(std::chrono::microseconds inputDelay = std::chrono::microseconds(0));
    ~FrequentPump();
    FrequentPump(const FrequentPump &) = delete;
    FrequentPump &operator=(const FrequentPump &) = delete;

    // Handles every event that is waiting, then returns.
    void pump();

    // Forgets what it learnt of the sources, so that the next call is a full
    // round: for a caller that has itself just started a timer or otherwise
    // touched the event loop between calls.
    void forget();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace qt
