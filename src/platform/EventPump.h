#pragma once
// Pauses of the calling thread: a yield and a sleep.

// The handling of waiting events belongs to the front end (qt/FrequentPump.h);
// the long operations take it as a callback.
namespace platform {

// Give up the rest of the thread's time slice.
void yieldThread();

// Pause the calling thread for about the given number of milliseconds.
void sleepMilliseconds(unsigned milliseconds);

} // namespace platform
