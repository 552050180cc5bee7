// The signal handler and its pipe behind TerminationSignals.
#include "platform/TerminationSignals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler; -1 while no object lives. A signal
// may arrive on any thread, and the handler may do nothing but write.
volatile std::sig_atomic_t signalPipeWriteEnd = -1;

extern "C" void writeSignalByte(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = signalPipeWriteEnd;
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a byte that will be read: nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool isIgnored(int signalNumber)
{
    struct sigaction current {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

struct TerminationSignals::Installed {
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    std::array<struct sigaction, kSignals.size()> previous{};
    std::array<bool, kSignals.size()> installed{};
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal))
{
    int ends[2] = {-1, -1};
    if (signalPipeWriteEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    installed_ = std::make_unique<Installed>();
    installed_->readEnd.reset(ends[0]);
    installed_->writeEnd.reset(ends[1]);
    signalPipeWriteEnd = installed_->writeEnd.get();

    struct sigaction action {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes of the file in hand carry on.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (isIgnored(kSignals[i]))
            continue;
        installed_->installed[i] = ::sigaction(kSignals[i], &action, &installed_->previous[i]) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!installed_)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (installed_->installed[i])
            ::sigaction(kSignals[i], &installed_->previous[i], nullptr);
    }
    signalPipeWriteEnd = -1;
}

bool TerminationSignals::isActive() const
{
    return installed_ != nullptr;
}

NativeHandle TerminationSignals::pendingHandle() const
{
    return installed_ ? installed_->readEnd.get() : kNoHandle;
}

void TerminationSignals::deliverPending()
{
    if (!installed_)
        return;
    unsigned char bytes[64];
    bool came = false;
    while (::read(installed_->readEnd.get(), bytes, sizeof bytes) > 0)
        came = true;
    if (came)
        onSignal_();
}

} // namespace platform
