// The signal handler and its pipe behind TerminationSignals.
#include "platform/TerminationSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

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

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal))
{
    int ends[2] = {-1, -1};
    if (signalPipeWriteEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    signalPipeWriteEnd = writeEnd_.get();

    struct sigaction action {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes of the file in hand carry on.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (isIgnored(kSignals[i]))
            continue;
        installed_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (installed_[i])
            ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    if (readEnd_.valid())
        signalPipeWriteEnd = -1;
}

void TerminationSignals::deliverPending()
{
    unsigned char bytes[64];
    bool came = false;
    while (::read(readEnd_.get(), bytes, sizeof bytes) > 0)
        came = true;
    if (came)
        onSignal_();
}

} // namespace platform
