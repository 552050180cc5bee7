// The event pumps of the user-interface thread, over Qt's event loop (and GLib's, where Qt runs on it).

#include "qt/FrequentPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#ifdef KESTRUNE_HAVE_GLIB
#include <glib.h>

#include <algorithm>
#include <ctime>
#include <vector>
#endif

namespace qt {

void pumpMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

#ifdef KESTRUNE_HAVE_GLIB

namespace {

// GLib's monotonic clock (CLOCK_MONOTONIC, in microseconds), read straight:
// the scan reads it before every directory entry, and GLib's wrapper around
// the same call costs about as much as the call.
gint64 monotonicMicroseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return gint64{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

} // namespace

// Qt's event loop on the main thread runs on GLib's default context. After a
// full round the watch asks that context, without dispatching anything, which
// descriptors its sources wait on and when its next timer is due. Until then,
// an event can only arrive by one of those descriptors becoming ready: input
// from the display server or a socket, or the context's wake-up descriptor,
// which Qt signals for every posted event and every queued window event.
struct FrequentPump::Watch {
    bool available = false; // Qt dispatches through the default GLib context
    bool valid = false;     // the descriptors and deadline below are current
    std::vector<GPollFD> descriptors;
    gint64 quietUntil = 0; // monotonic microseconds; no timer is due before
    gint64 inputDelay = 0; // microseconds input may wait
    gint64 nextLook = 0;   // monotonic microseconds; the descriptors wait till then
    // With an input delay, calls that pass without reading the clock: after
    // a read that found the calls since the read before it close together,
    // the next few are taken to be as close.
    static constexpr int kCallsWithoutClock = 3;
    static constexpr gint64 kCloseCalls = 20; // microseconds for the calls between two reads
    int callsLeftWithoutClock = 0;
    gint64 lastClock = 0;

    bool nothingWaiting()
    {
        if (!valid)
            return false;
        if (callsLeftWithoutClock > 0) {
            --callsLeftWithoutClock;
            return true;
        }
        const gint64 now = monotonicMicroseconds();
        if (inputDelay > 0 && now - lastClock < kCloseCalls)
            callsLeftWithoutClock = kCallsWithoutClock;
        lastClock = now;
        if (now >= quietUntil)
            return false;
        if (now < nextLook)
            return true;
        nextLook = now + inputDelay;
        for (GPollFD &descriptor : descriptors)
            descriptor.revents = 0;
        return g_poll(descriptors.data(), static_cast<guint>(descriptors.size()), 0) == 0;
    }

    void refresh()
    {
        valid = false;
        GMainContext *context = g_main_context_default();
        if (!g_main_context_acquire(context))
            return;
        gint priority = 0;
        const bool sourceReady = g_main_context_prepare(context, &priority) != FALSE;
        gint timeoutMs = -1;
        descriptors.resize(std::max<std::size_t>(descriptors.size(), 8));
        gint count = g_main_context_query(context, priority, &timeoutMs, descriptors.data(),
                                          static_cast<gint>(descriptors.size()));
        if (count > static_cast<gint>(descriptors.size())) {
            descriptors.resize(static_cast<std::size_t>(count));
            count = g_main_context_query(context, priority, &timeoutMs, descriptors.data(), count);
        }
        g_main_context_release(context);
        descriptors.resize(static_cast<std::size_t>(std::max(count, 0)));

        // Timeouts are rounded up to whole milliseconds; one millisecond off
        // keeps a timer from being passed over once it is due.
        if (sourceReady || (timeoutMs >= 0 && timeoutMs <= 1))
            return;
        const gint64 now = monotonicMicroseconds();
        quietUntil = timeoutMs < 0 ? G_MAXINT64 : now + gint64{timeoutMs - 1} * 1000;
        // Everything waiting was just handled.
        nextLook = now + inputDelay;
        lastClock = now;
        callsLeftWithoutClock = 0;
        valid = true;
    }
};

FrequentPump::FrequentPump(std::chrono::microseconds inputDelay)
    : watch_(std::make_unique<Watch>())
{
    watch_->inputDelay = inputDelay.count();
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    watch_->available = dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib") &&
                        QCoreApplication::instance() != nullptr &&
                        QThread::currentThread() == QCoreApplication::instance()->thread();
}

void FrequentPump::pump()
{
    if (watch_->nothingWaiting())
        return;
    pumpMessages();
    if (watch_->available)
        watch_->refresh();
}

void FrequentPump::forget()
{
    watch_->valid = false;
}

#else

// Without GLib's headers every call is a full round, whatever the delay.
struct FrequentPump::Watch {};

FrequentPump::FrequentPump(std::chrono::microseconds /*inputDelay*/) {}

void FrequentPump::pump()
{
    pumpMessages();
}

void FrequentPump::forget() {}

#endif

FrequentPump::~FrequentPump() = default;

} // namespace qt
