// Pauses of the calling thread on Windows: Sleep(0) and Sleep(n).
#include "platform/EventPump.h"

#include <windows.h>

namespace platform {

void yieldThread()
{
    ::Sleep(0);
}

void sleepMilliseconds(unsigned milliseconds)
{
    ::Sleep(milliseconds);
}

} // namespace platform
