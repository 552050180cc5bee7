// Termination signals turned into a readable descriptor and one call, without any event loop.
#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>

namespace {

bool readable(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

// Signals that arrive together are one request to end; with none pending,
// delivering calls nothing, so a spurious wake-up of the loop ends nothing.
TEST(TerminationSignals, SignalsThatCameTogetherAreDeliveredOnceAndOnlyWhenTheyCame)
{
    int calls = 0;
    platform::TerminationSignals watch([&calls] { ++calls; });
    ASSERT_TRUE(watch.isActive());

    watch.deliverPending();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(readable(watch.pendingHandle()));

    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_TRUE(readable(watch.pendingHandle()));
    EXPECT_EQ(calls, 0); // the handler itself calls nothing
    watch.deliverPending();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(readable(watch.pendingHandle()));
}

} // namespace
