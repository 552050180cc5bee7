// The Windows program's message pumps: the loop's dispatch, the long operations' pumps, dialog keys.
#include "win32/MessagePump.h"

#include <algorithm>
#include <vector>

namespace win32 {
namespace {

std::vector<HWND> &dialogWindows()
{
    static std::vector<HWND> windows;
    return windows;
}

bool handledByDialog(MSG &message)
{
    for (HWND dialog : dialogWindows()) {
        if (IsWindowVisible(dialog) && IsDialogMessageW(dialog, &message))
            return true;
    }
    return false;
}

} // namespace

void registerDialogWindow(HWND dialog)
{
    dialogWindows().push_back(dialog);
}

void unregisterDialogWindow(HWND dialog)
{
    auto &windows = dialogWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), dialog), windows.end());
}

void dispatchMessage(MSG &message)
{
    if (handledByDialog(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void pumpWaitingMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatchMessage(message);
    }
}

FrequentPump::FrequentPump(std::chrono::microseconds delay)
    : delay_(delay)
{}

void FrequentPump::pump()
{
    if (delay_ > std::chrono::steady_clock::duration::zero()) {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextLook_)
            return;
        nextLook_ = now + delay_;
    }
    // The low word tells which kinds of message are in the queue now, timers
    // and repaints included.
    if (LOWORD(GetQueueStatus(QS_ALLINPUT)) != 0)
        pumpWaitingMessages();
}

void FrequentPump::forget()
{
    nextLook_ = {};
}

} // namespace win32
