// The Windows program's entry: start-up of the main window and the update dialog, and the message loop.
#include "win32/MessagePump.h"
#include "win32/Unit1.h"
#include "win32/uFrmUpdate2.h"

#include <windows.h>

#include <objbase.h>

namespace {

// Leaves COM's single-threaded apartment, which the shell's folder picker and
// Properties sheet need, on every path out of the program.
struct ComApartment {
    ComApartment() { initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    ~ComApartment()
    {
        if (initialised)
            CoUninitialize();
    }
    bool initialised = false;
};

int runMessageLoop()
{
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got < 0)
            return 1;
        win32::dispatchMessage(message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    ComApartment com;

    // The main window first, then the update dialog: the language, applied at
    // the main window's first timer tick, writes texts into both.
    TForm1 mainWindow(instance);
    if (mainWindow.Handle() == nullptr)
        return 1;
    TFrmUpdate2 updateDialog(instance, mainWindow.Handle());
    mainWindow.setUpdateDialog(&updateDialog);
    ShowWindow(mainWindow.Handle(), showCommand);
    UpdateWindow(mainWindow.Handle());
    return runMessageLoop();
}
