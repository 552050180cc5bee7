// The scan's event pump, which lets input wait up to a millisecond: every kind
// of event is still handled once that long has passed, and timers at once.

#include "qt/FrequentPump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kInputDelay{1};

enum class EventSource { PostedEvent, Timer, Descriptor };

struct PostedEventTarget : QObject {
    int *handled = nullptr;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++*handled;
        return true;
    }
};

class PumpWithInputDelay : public ::testing::TestWithParam<EventSource> {};

// The pump first learns the loop's sources and looks at them with nothing
// waiting; then one event of the kind is made ready. Within the delay a call may leave it
// waiting; the first call after the delay (a timer: after it falls due) must
// handle it.
TEST_P(PumpWithInputDelay, AnEventReadyForLongerThanTheDelayIsHandledAtTheNextCall)
{
    int handled = 0;
    PostedEventTarget target;
    target.handled = &handled;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&handled] { ++handled; });
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    QSocketNotifier readable(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&handled, &pipeEnds] {
        char byte = 0;
        if (::read(pipeEnds[0], &byte, 1) == 1)
            ++handled;
    });

    platform::FrequentPump pump(kInputDelay);
    // Rounds that find nothing, the later ones by looks after the delay.
    for (int round = 0; round < 3; ++round) {
        pump.pump();
        std::this_thread::sleep_for(2 * kInputDelay);
    }
    switch (GetParam()) {
    case EventSource::PostedEvent:
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        break;
    case EventSource::Timer:
        timer.start(2);
        // The timer was started outside the pump, as a row's repaint timer is.
        pump.forget();
        pump.pump();
        break;
    case EventSource::Descriptor:
        ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
        break;
    }
    std::this_thread::sleep_for(3 * kInputDelay);
    pump.pump();
    EXPECT_EQ(handled, 1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

INSTANTIATE_TEST_SUITE_P(Sources, PumpWithInputDelay,
                         ::testing::Values(EventSource::PostedEvent, EventSource::Timer, EventSource::Descriptor));

} // namespace
