// The console's control events behind TerminationSignals on Windows: SetConsoleCtrlHandler and an event.
#include "platform/TerminationSignals.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

// How long a console that is being closed, or a session that is ending,
// waits for the program to end its operation in hand before Windows ends
// the process (it allows about five seconds).
constexpr DWORD kEndingGrace = 4000;

// The events for the handler, which runs on a thread of its own; null while
// no object lives.
std::atomic<HANDLE> pendingEvent{nullptr};
std::atomic<HANDLE> finishedEvent{nullptr};

BOOL WINAPI onConsoleControl(DWORD type)
{
    const HANDLE pending = pendingEvent.load();
    if (pending == nullptr)
        return FALSE;
    ::SetEvent(pending);
    // On a close, logoff or shutdown the process ends when the handler
    // returns: give the user-interface thread time to hear of it first.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        if (const HANDLE finished = finishedEvent.load())
            ::WaitForSingleObject(finished, kEndingGrace);
    }
    return TRUE;
}

} // namespace

struct TerminationSignals::Installed {
    UniqueHandle pending;  // manual reset: signalled while a request waits
    UniqueHandle finished; // signalled when the object goes
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal))
{
    if (pendingEvent.load() != nullptr)
        return;
    auto installed = std::make_unique<Installed>();
    installed->pending.reset(reinterpret_cast<NativeHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    installed->finished.reset(reinterpret_cast<NativeHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    if (!installed->pending.valid() || !installed->finished.valid())
        return;
    pendingEvent = reinterpret_cast<HANDLE>(installed->pending.get());
    finishedEvent = reinterpret_cast<HANDLE>(installed->finished.get());
    if (!::SetConsoleCtrlHandler(onConsoleControl, TRUE)) {
        pendingEvent = nullptr;
        finishedEvent = nullptr;
        return;
    }
    installed_ = std::move(installed);
}

TerminationSignals::~TerminationSignals()
{
    if (!installed_)
        return;
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    ::SetEvent(reinterpret_cast<HANDLE>(installed_->finished.get()));
    pendingEvent = nullptr;
    finishedEvent = nullptr;
}

bool TerminationSignals::isActive() const
{
    return installed_ != nullptr;
}

NativeHandle TerminationSignals::pendingHandle() const
{
    return installed_ ? installed_->pending.get() : kNoHandle;
}

void TerminationSignals::deliverPending()
{
    if (!installed_)
        return;
    const auto pending = reinterpret_cast<HANDLE>(installed_->pending.get());
    if (::WaitForSingleObject(pending, 0) != WAIT_OBJECT_0)
        return;
    ::ResetEvent(pending);
    onSignal_();
}

} // namespace platform
