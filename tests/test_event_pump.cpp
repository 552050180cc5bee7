// The scan's event pump, which lets input wait up to a millisecond: every kind
// of event is still handled once that long has passed, and timers at once.

#include "qt/FrequentPump.h"
#include "support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using testsupport::EventSource;

constexpr std::chrono::milliseconds kInputDelay{1};

class PumpWithInputDelay : public ::testing::TestWithParam<EventSource> {};

// The pump first learns the loop's sources and looks at them with nothing
// waiting; then one event of the kind is made ready. Within the delay a call
// may leave it waiting; the first call after the delay (a timer: after it
// falls due) must handle it.
TEST_P(PumpWithInputDelay, AnEventReadyForLongerThanTheDelayIsHandledAtTheNextCall)
{
    testsupport::CountedEventSources sources;
    sources.timer().setSingleShot(true);
    platform::FrequentPump pump(kInputDelay);
    // Rounds that find nothing, the later ones by looks after the delay.
    for (int round = 0; round < 3; ++round) {
        pump.pump();
        std::this_thread::sleep_for(2 * kInputDelay);
    }
    switch (GetParam()) {
    case EventSource::PostedEvent:
        sources.post();
        break;
    case EventSource::Timer:
        sources.timer().start(2);
        // The timer was started outside the pump, as a row's repaint timer is.
        pump.forget();
        pump.pump();
        break;
    case EventSource::Descriptor:
        sources.write();
        break;
    }
    std::this_thread::sleep_for(3 * kInputDelay);
    pump.pump();
    EXPECT_EQ(sources.handled(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sources, PumpWithInputDelay,
                         ::testing::Values(EventSource::PostedEvent, EventSource::Timer, EventSource::Descriptor));

} // namespace
