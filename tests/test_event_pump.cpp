// The event pumps of the long operations with the Qt event loop: the scan's,
// which lets input wait up to a millisecond (every kind of event is still
// handled once that long has passed, and timers at once) and reads the clock
// only every few calls while they come close together, and the wipe's,
// which handles every event that became ready before the next block.

#include "core/FileWipe.h"
#include "qt/FrequentPump.h"
#include "support/FileEventRecorder.h"
#include "support/QtTestSupport.h"
#include "support/WipeAt.h"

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
    qt::FrequentPump pump(kInputDelay);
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

// Calls that come close together (the scan's directory entries) read the
// clock only every few calls. An event made ready after a burst of them is
// handled within those few calls however late they come, and at the first
// call once the caller has said that it comes late (after a wait).
TEST(PumpWithInputDelayAfterABurst, HandlesAnEventWithinAFewCallsAndAtOnceAfterForget)
{
    for (const EventSource source : {EventSource::PostedEvent, EventSource::Descriptor}) {
        for (const bool toldLate : {false, true}) {
            testsupport::CountedEventSources sources;
            qt::FrequentPump pump(kInputDelay);
            for (int call = 0; call < 10000; ++call)
                pump.pump();
            if (source == EventSource::PostedEvent)
                sources.post();
            else
                sources.write();
            std::this_thread::sleep_for(3 * kInputDelay);
            if (toldLate)
                pump.forget();
            int calls = 0;
            while (sources.handled() == 0 && calls < 10) {
                pump.pump();
                ++calls;
            }
            EXPECT_EQ(sources.handled(), 1);
            EXPECT_LE(calls, toldLate ? 1 : 4) << (source == EventSource::PostedEvent ? "posted" : "descriptor");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, PumpWithInputDelay,
                         ::testing::Values(EventSource::PostedEvent, EventSource::Timer, EventSource::Descriptor));

// Every kind of event that can become ready while the wipe writes a block.
// One is made ready at each write; it must have been handled before the next
// write begins.
class WipeEvents : public ::testing::TestWithParam<EventSource> {
protected:
    testsupport::TempTree tree;
};

TEST_P(WipeEvents, AnEventThatBecameReadyIsHandledBeforeTheNextBlock)
{
    testsupport::CountedEventSources sources;
    int made = 0;
    // Falls due again during each write, which takes longer than its interval.
    if (GetParam() == EventSource::Timer)
        sources.timer().start(2);

    int writesWithEventUnhandled = 0;
    const testsupport::FileEventRecorder recorder([&](const testsupport::RecordedFileEvent &r) {
        if (r.event != platform::FileEvent::Write)
            return;
        if (sources.handled() < made)
            ++writesWithEventUnhandled;
        ++made;
        switch (GetParam()) {
        case EventSource::PostedEvent:
            sources.post();
            break;
        case EventSource::Timer:
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            break;
        case EventSource::Descriptor:
            sources.write();
            break;
        }
    });
    // The window's pump, which the wipe runs before every block.
    qt::FrequentPump pump;
    const core::DeleteControls pumping{[] { return false; }, [&pump] { pump.pump(); }};
    EXPECT_TRUE(testsupport::wipeAt(tree.makeFile("thumbs.db", 5 * core::kWipeBlockSize + 1), 3, pumping));
    EXPECT_EQ(recorder.writeCount(), 24u);
    EXPECT_EQ(writesWithEventUnhandled, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, WipeEvents,
                         ::testing::Values(EventSource::PostedEvent, EventSource::Timer, EventSource::Descriptor));

} // namespace
