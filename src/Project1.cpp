// Kestrune: finds the thumbs.db files that Windows Explorer leaves in folders
// and removes them.

#include "Application.h"
#include "Unit1.h"
#include "uFrmUpdate2.h"

#include <QIcon>

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/images/kestrune.png")));

    TForm1 mainWindow;
    TFrmUpdate2 updateDialog;
    mainWindow.show();
    return TApplication::exec();
}
