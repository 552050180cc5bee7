#include "platform/EventPump.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace platform {

void pumpMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void yieldThread()
{
    std::this_thread::yield();
}

void sleepMilliseconds(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
