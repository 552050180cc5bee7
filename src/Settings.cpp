// The four check boxes of the Settings tab: loaded once when the window is
// created, saved on every change of state.

#include "Unit1.h"

#include "Application.h"
#include "uRegistryFunctions.h"

#include <QCheckBox>
#include <QMetaObject>

#include <optional>
#include <string>

namespace {

// While the settings load, a box set from code writes its value straight back
// (its change handler runs). An error of that write ends the loading, just as
// an error of the read does; it is held here until the loading sees it.
bool loadingSettings = false;
std::optional<std::string> writeBackError;

// Stores the state of one box. An error goes, like any handler's, to the
// default error handling; while the settings load it is held for the loading
// instead, which ends there.
void saveCheckBox(const QString &sName, bool checked)
{
    if (!loadingSettings) {
        RegWriteBool(HKEY_CURRENT_USER, sRegKey, sName, checked);
        return;
    }
    try {
        RegWriteBool(HKEY_CURRENT_USER, sRegKey, sName, checked);
    } catch (const ERegistryException &error) {
        if (!writeBackError)
            writeBackError = error.what();
    }
}

class LoadingSettingsScope {
public:
    LoadingSettingsScope()
    {
        loadingSettings = true;
        writeBackError.reset();
    }
    ~LoadingSettingsScope()
    {
        loadingSettings = false;
        writeBackError.reset();
    }
    LoadingSettingsScope(const LoadingSettingsScope &) = delete;
    LoadingSettingsScope &operator=(const LoadingSettingsScope &) = delete;
};

} // namespace

void TForm1::LoadSettings()
{
    const std::pair<QCheckBox *, QString> boxes[] = {
        {CheckBox1, QStringLiteral("CheckBox1")},
        {CheckBox2, QStringLiteral("CheckBox2")},
        {CheckBox3, QStringLiteral("CheckBox3")},
        {cbxNotifyOnNewVersion, QStringLiteral("cbxNotifyOnNewVersion")},
    };

    std::optional<std::string> error;
    {
        const LoadingSettingsScope loading;
        for (const auto &[box, sName] : boxes) {
            try {
                if (RegValueExists(HKEY_CURRENT_USER, sRegKey, sName))
                    box->setChecked(RegReadBool(HKEY_CURRENT_USER, sRegKey, sName));
            } catch (const ERegistryException &readError) {
                error = readError.what();
            }
            if (!error && writeBackError)
                error = writeBackError;
            // The first error ends the loading: the boxes after it keep their
            // initial states for this run.
            if (error)
                break;
        }
    }
    if (!error)
        return;

    // The window is still being created here. The error is shown once the
    // message loop runs, so that the message box's own loop does not start
    // the window's timers (the language start-up needs the update dialog,
    // which does not exist yet).
    QMetaObject::invokeMethod(
        this, [message = *error] { HandleApplicationException(ERegistryException(message)); }, Qt::QueuedConnection);
}

void TForm1::CheckBox1Click()
{
    saveCheckBox(QStringLiteral("CheckBox1"), CheckBox1->isChecked());
}

void TForm1::CheckBox2Click()
{
    saveCheckBox(QStringLiteral("CheckBox2"), CheckBox2->isChecked());
}

void TForm1::CheckBox3Click()
{
    saveCheckBox(QStringLiteral("CheckBox3"), CheckBox3->isChecked());
}

void TForm1::cbxNotifyOnNewVersionClick()
{
    saveCheckBox(QStringLiteral("cbxNotifyOnNewVersion"), cbxNotifyOnNewVersion->isChecked());
}
