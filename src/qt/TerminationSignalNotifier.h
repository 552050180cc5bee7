// Termination signals delivered by the Qt event loop.
#pragma once

#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace qt {

// While it lives, SIGTERM, SIGINT and SIGHUP call `onSignal` on the
// user-interface thread the next time the event loop handles events (see
// platform::TerminationSignals), instead of ending the process on the spot.
class TerminationSignalNotifier final {
public:
    explicit TerminationSignalNotifier(std::function<void()> onSignal);
    TerminationSignalNotifier(const TerminationSignalNotifier &) = delete;
    TerminationSignalNotifier &operator=(const TerminationSignalNotifier &) = delete;

    bool isActive() const { return signals_.isActive(); }

private:
    platform::TerminationSignals signals_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace qt
