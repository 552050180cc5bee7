// The main window's Check for updates command, and its wiring to the update dialog.
#include "qt/Unit1Update.h"

#include "qt/Application.h"
#include "qt/Unit1.h"
#include "qt/uFrmUpdate2.h"

void ConnectUpdateDialog(TForm1 &mainWindow, TFrmUpdate2 &dialog)
{
    dialog.setNotifyWanted([&mainWindow] { return mainWindow.logic().NotifyOnNewVersionWanted(); });
    dialog.setCentredOver(&mainWindow);
    // Handlers run guarded, as every other handler does.
    QObject::connect(&mainWindow, &TForm1::LanguageChanged, &dialog,
                     [&dialog] { RunGuarded([&dialog] { dialog.SetLanguage(); }); });
    QObject::connect(&mainWindow, &TForm1::NewVersionFound, &dialog, [&dialog](const QString &version) {
        RunGuarded([&dialog, &version] { dialog.OfferDownload(version.toStdString()); });
    });
}

void TForm1::Checkforupdates1Click()
{
    logic_->Checkforupdates1Click();
}
