// Kestrune: finds the thumbs.db files that Windows Explorer leaves in folders
// and removes them.

#include "Application.h"
#include "Unit1.h"
#include "uFrmUpdate2.h"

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
    // Centred on the screen when first shown.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize size = mainWindow.sizeHint();
        mainWindow.move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    mainWindow.show();
    return TApplication::exec();
}
