// The main window's Check for updates command, and its wiring to the update dialog.
#include "qt/Unit1Update.h"

#include "core/UpdateCheck.h"
#include "qt/Application.h"
#include "qt/MessageBox.h"
#include "qt/Unit1.h"
#include "qt/uFrmUpdate2.h"

#include <QCheckBox>

void ConnectUpdateDialog(TForm1 &mainWindow, TFrmUpdate2 &dialog)
{
    // While the stored settings are unread the box shows its initial state,
    // not the user's choice, which may be to hear nothing of new versions.
    dialog.setNotifyWanted(
        [&mainWindow] { return mainWindow.cbxNotifyOnNewVersion->isChecked() && mainWindow.SettingsRead(); });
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
    const UpdateCheckResult result = TFrmUpdate2::QueryPublishedVersion();
    switch (result.status) {
    case UpdateCheckStatus::Published:
        emit NewVersionFound(QString::fromStdString(result.version));
        break;
    case UpdateCheckStatus::NoAnswerInTime:
    case UpdateCheckStatus::CannotConnect:
    case UpdateCheckStatus::BadAnswer:
        // No answer in time is a connection failure too: saying the program
        // is up to date would claim what nobody answered.
        platform::showMessageBox(
            SetLanguageVar(QStringLiteral("sUpdate1"),
                           QStringLiteral("Connection error: check your Internet connection or firewall.")),
            QStringLiteral("Warning"), platform::MessageIcon::Warning);
        break;
    case UpdateCheckStatus::NoDifferentVersion:
    case UpdateCheckStatus::UnreadableVersion:
        platform::showMessageBox(
            SetLanguageVar(QStringLiteral("sUpdate2"), QStringLiteral("You already have the latest version.")),
            QStringLiteral("Information"), platform::MessageIcon::Information);
        break;
    }
}
