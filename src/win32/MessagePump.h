// The Windows program's message pumps: the loop's dispatch, the long operations' pumps, dialog keys.
#pragma once

#include "app/FormView.h"

#include <windows.h>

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
// call costs one look at the queue's state.
class FrequentPump final : public app::FrequentEventPump {
public:
    void pump() override;
    void forget() override;
};

} // namespace win32
