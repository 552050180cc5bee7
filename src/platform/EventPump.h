#pragma once

// The long operations of the user-interface thread (scan, wipe, waiting for the
// update query) keep the window alive by handling waiting events themselves.
namespace platform {

// Handle every event that is waiting on the calling (user-interface) thread,
// then return.
void pumpMessages();

// Give up the rest of the thread's time slice.
void yieldThread();

// Pause the calling thread for about the given number of milliseconds.
void sleepMilliseconds(unsigned milliseconds);

} // namespace platform
