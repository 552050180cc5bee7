// Kestrune: finds the thumbs.db files that Windows Explorer leaves in folders
// and removes them.

#include "cli/CommandLine.h"
#include "platform/TerminationSignals.h"
#include "qt/Application.h"
#include "qt/TerminationSignalNotifier.h"
#include "qt/Unit1.h"
#include "qt/Unit1Update.h"
#include "qt/uFrmUpdate2.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char *kNoDisplayMessage =
    "kestrune: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
    "use the command line instead: kestrune --list FOLDER, kestrune --help\n";
constexpr const char *kNoPlatformMessage =
    "kestrune: the window cannot open: Qt could not reach the display or load its platform plugin; "
    "use the command line instead: kestrune --list FOLDER, kestrune --help\n";

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The window needs a display, or a platform named for Qt (offscreen, say),
// in the environment or by Qt's -platform option.
bool displayAvailable(const std::vector<std::string> &arguments)
{
    const auto namesPlatform = [](const std::string &argument) {
        return argument == "-platform" || argument == "--platform";
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM") ||
           std::any_of(arguments.begin(), arguments.end(), namesPlatform);
}

// Ends the program without the window, with one line on stderr and status 1.
[[noreturn]] void endWithoutWindow(const char *message)
{
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

QtMessageHandler previousMessageHandler = nullptr;

// While the application object is made, a fatal message is Qt failing to
// reach a display or to load a platform plugin: the program ends with a line
// that says so, not with an abort.
void messageHandlerWhileStarting(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        endWithoutWindow(kNoPlatformMessage);
    if (previousMessageHandler != nullptr)
        previousMessageHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line runs before any Qt object is made, so it needs no display.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (cli::WantsCommandLine(arguments))
        return cli::RunCommandLine(arguments);
    if (!displayAvailable(arguments))
        endWithoutWindow(kNoDisplayMessage);

    previousMessageHandler = qInstallMessageHandler(messageHandlerWhileStarting);
    TApplication application(argc, argv);
    qInstallMessageHandler(previousMessageHandler);
    application.setWindowIcon(QIcon(QStringLiteral(":/images/kestrune.png")));
    // Lets the desktop match the window to its entry (and icon) on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvasel.Kestrune"));

    TForm1 mainWindow;
    TFrmUpdate2 updateDialog;
    ConnectUpdateDialog(mainWindow, updateDialog);
    // Centred on the screen when first shown.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize size = mainWindow.sizeHint();
        mainWindow.move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    mainWindow.show();

    // A folder given on the command line ("Open With Kestrune") is put into
    // the folder box and scanned once the event loop runs, after the language
    // has been chosen (the window's own 1 ms timer, started first).
    if (const std::optional<platform::NativePath> folder = cli::WindowFolder(arguments)) {
        mainWindow.showFolderInFolderBox(std::filesystem::absolute(*folder).lexically_normal().native());
        QTimer::singleShot(1, &mainWindow, [&mainWindow] { RunGuarded([&mainWindow] { mainWindow.btnScanClick(); }); });
    }

    // Logout, shutdown, kill and Ctrl+C end the program as Exit does: a file
    // being wiped is finished or put back, never left half-overwritten under
    // a temporary name.
    const qt::TerminationSignalNotifier terminationSignals(
        [&mainWindow] { RunGuarded([&mainWindow] { mainWindow.Exit1Click(); }); });
    // Closing the main window ends the program even while the update dialog
    // is open. Queued: the quit takes effect when control is back in an event
    // loop, and the loop ends once the running handler has returned.
    QObject::connect(&mainWindow, &TForm1::Closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    return TApplication::exec();
}
