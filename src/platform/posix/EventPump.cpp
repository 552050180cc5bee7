// Pauses of the calling thread, on the standard library's thread functions.

#include "platform/EventPump.h"

#include <chrono>
#include <thread>

namespace platform {

void yieldThread()
{
    std::this_thread::yield();
}

void sleepMilliseconds(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
