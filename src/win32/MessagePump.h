// The Windows program's message pumps: the loop's dispatch, the long operations' pumps, dialog keys.
#pragma once

#include "app/FormView.h"

#include <windows.h>

#include <chrono>

namespace win32 {

// Windows whose keyboard navigation (Tab, arrows, Enter, Esc) the pumps hand
// to IsDialogMessageW: the main window and the update dialog.
void registerDialogWindow(HWND dialog);
void unregisterDialogWindow(HWND dialog);

// Translates and dispatches one message, handing it to a registered dialog
// first.
void dispatchMessage(MSG &message);

// Handles every waiting message, then returns. A WM_QUIT met on the way is
// posted again, so that the main loop still ends once the long operation that
// pumped has returned; the function then returns at once.
void pumpWaitingMessages();

// The scan's and the wipe's pump: when the thread's queue holds nothing, a
// call costs one look at the queue's state. With a delay, a call looks only
// once that long has passed since the last look, and costs a clock read
// otherwise: under Wine each look is a round trip to the server, some ten
// microseconds, more than a scan spends on a directory entry. One look tells
// of input, timers and repaints alike, so each of them may wait that long.
class FrequentPump final : public app::FrequentEventPump {
public:
    explicit FrequentPump(std::chrono::microseconds delay = std::chrono::microseconds(0));
    void pump() override;
    // The next call looks.
    void forget() override;

private:
    std::chrono::steady_clock::duration delay_;
    std::chrono::steady_clock::time_point nextLook_{};
};

} // namespace win32
