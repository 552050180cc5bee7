// The application object: uncaught errors shown in a message box.
#include "qt/Application.h"

#include "qt/MessageBox.h"

#include <QCoreApplication>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kestrune"));
    setOrganizationName(QStringLiteral("Norvasel"));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        // The box waits in its own event loop, so notify is entered again for other events before
        // this catch block ends.
        HandleApplicationException(error);
    }
    // Reached only after a caught error; the sender then sees the event as not handled.
    return false;
}

void HandleApplicationException(const std::exception &error)
{
    qt::showMessageBox(QString::fromUtf8(error.what()), QCoreApplication::applicationName(), app::MessageIcon::Warning);
}
