// Kestrune: finds the thumbs.db files that Windows Explorer leaves in folders
// and removes them.

#include "platform/TerminationSignals.h"
#include "qt/Application.h"
#include "qt/Unit1.h"
#include "qt/Unit1Update.h"
#include "qt/TerminationSignalNotifier.h"
#include "qt/uFrmUpdate2.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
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
