// Watches the termination signals' pipe with a socket notifier.
#include "qt/TerminationSignalNotifier.h"

namespace qt {

TerminationSignalNotifier::TerminationSignalNotifier(std::function<void()> onSignal)
    : signals_(std::move(onSignal))
{
    if (!signals_.isActive())
        return;
    notifier_ = std::make_unique<QSocketNotifier>(signals_.pendingHandle(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { signals_.deliverPending(); });
}

} // namespace qt
