// The Windows program's entry: start-up of the main window and the update dialog, and the message loop.
#include "cli/CommandLine.h"
#include "platform/ProgramStart.h"
#include "platform/StandardStreams.h"
#include "platform/WideText.h"
#include "win32/MessagePump.h"
#include "win32/Unit1.h"
#include "win32/uFrmUpdate2.h"

#include <windows.h>

#include <objbase.h>

#include <string>
#include <vector>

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

// The folder made absolute against the working folder, as the folder box shows it.
platform::NativePath absoluteFolder(const platform::NativePath &folder)
{
    const std::wstring wide = platform::win32::wideFromUtf8(folder);
    std::wstring full(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return folder;
        if (length < full.size())
            return platform::win32::utf8FromWide(std::wstring_view(full.data(), length));
        full.resize(length + 1);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // Given an action, the window program does what the command line
    // (kestrune.com) does, printing to the console it was started from or
    // where its output was sent.
    const std::vector<std::string> words = platform::programArguments(0, nullptr);
    const std::vector<std::string> arguments(words.empty() ? words.end() : words.begin() + 1, words.end());
    if (cli::WantsCommandLine(arguments)) {
        platform::useStartingConsole();
        return cli::RunCommandLine(arguments);
    }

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
    // A folder given on the command line (kestrune FOLDER in a console, or a
    // folder dropped on the program's icon in Explorer) is put into the
    // folder box and scanned once the loop runs. The language comes first,
    // as Timer1 would bring it (which then stays stopped), so that the rows
    // take the chosen language's texts.
    if (const std::optional<platform::NativePath> folder = cli::WindowFolder(arguments)) {
        mainWindow.logic().showFolderInFolderBox(absoluteFolder(*folder));
        mainWindow.runLater([&mainWindow] {
            mainWindow.logic().Timer1Timer();
            mainWindow.logic().btnScanClick();
        });
    }
    return runMessageLoop();
}
