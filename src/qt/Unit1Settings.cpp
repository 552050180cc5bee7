// TForm1's Settings tab: shows the four settings as loaded from the store and saves a box the user changes.

#include "qt/Unit1.h"

#include "core/Settings.h"
#include "qt/Application.h"
#include "qt/MessageBox.h"
#include "qt/RegistryCalls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QTimer>

#include <cstring>
#include <string>

namespace {

// While another program holds the store, the boxes try again this often to
// read it and to save what the user changed meanwhile.
constexpr int kRetryIntervalMs = 1000;

QCheckBox *boxOf(const TForm1 &form, core::Setting setting)
{
    switch (setting) {
    case core::Setting::CheckBox1:
        return form.CheckBox1;
    case core::Setting::CheckBox2:
        return form.CheckBox2;
    case core::Setting::CheckBox3:
        return form.CheckBox3;
    case core::Setting::cbxNotifyOnNewVersion:
        break;
    }
    return form.cbxNotifyOnNewVersion;
}

// The error shows once the message loop runs: the window may still be in the
// making, and a message box's own loop must not start the window's timers
// before that is done (the language start-up needs the update dialog).
void showErrorLater(TForm1 *form, const core::RegError &error)
{
    QMetaObject::invokeMethod(
        form, [message = error.message()] { HandleApplicationException(ERegistryException(message)); },
        Qt::QueuedConnection);
}

// "Process 4711 (kestrune): Resource temporarily unavailable".
QString busyReason(const RegStoreBusy &busy)
{
    QString reason = QString::fromLocal8Bit(std::strerror(busy.error));
    if (busy.holderPid == 0)
        return reason;
    QString holder = QStringLiteral("Process %1").arg(busy.holderPid);
    if (!busy.holderName.empty())
        holder += QStringLiteral(" (%1)").arg(QString::fromStdString(busy.holderName));
    return holder + QStringLiteral(": ") + reason;
}

// The settings of the window, the timer that tries again while another
// program holds the store, and whether the user has been told so. A child of
// the window, so it ends with it. The user is told once, until the store has
// been caught up with.
class SettingsTab final : public QObject {
    Q_OBJECT

public:
    explicit SettingsTab(TForm1 *form)
        : QObject(form)
        , form_(form)
        , settings_(sRegKey.toStdString())
    {
        retry_.setInterval(kRetryIntervalMs);
        connect(&retry_, &QTimer::timeout, this, [this] { RunGuarded([this] { show(settings_.catchUp()); }); });
    }

    static SettingsTab *of(const TForm1 &form) { return form.findChild<SettingsTab *>(); }

    bool unread() const { return settings_.unread(); }

    void load()
    {
        const core::SettingsStore::Loaded loaded = settings_.load();
        showValues();
        if (loaded.busy) {
            tell(form_->SetLanguageVar(QStringLiteral("sRegistry1"),
                                       QStringLiteral("The settings could not be read because another program is "
                                                      "using them. The check boxes show their initial states until "
                                                      "the settings can be read; changes made meanwhile are saved "
                                                      "then.")),
                 *loaded.busy);
            retry_.start();
        }
        if (loaded.error)
            showErrorLater(form_, *loaded.error);
    }

    // Saves the box's new state; an error goes, like any handler's, to the
    // default error handling.
    void save(core::Setting setting, bool checked)
    {
        core::SettingsStore::Saved saved = settings_.change(setting, checked);
        show(saved.caughtUp);
        if (saved.busy) {
            tell(form_->SetLanguageVar(QStringLiteral("sRegistry2"),
                                       QStringLiteral("The setting could not be saved because another program is "
                                                      "using the settings. It is saved as soon as they are free.")),
                 *saved.busy);
            retry_.start();
        }
        RaiseRegError(saved.error);
    }

private:
    // The boxes show the values; set from here, they save nothing.
    void showValues()
    {
        for (const core::Setting setting : core::kAllSettings) {
            QCheckBox *box = boxOf(*form_, setting);
            const QSignalBlocker quiet(box);
            box->setChecked(settings_.values()[setting]);
        }
    }

    void show(const core::SettingsStore::CaughtUp &caughtUp)
    {
        showValues();
        if (caughtUp.loadError)
            showErrorLater(form_, *caughtUp.loadError);
        if (caughtUp.done) {
            retry_.stop();
            told_ = false;
        }
        RaiseRegError(caughtUp.saveError);
    }

    void tell(const QString &text, const RegStoreBusy &busy)
    {
        if (told_)
            return;
        told_ = true;
        QMetaObject::invokeMethod(
            form_,
            [message = text + QStringLiteral("\n\n") + busyReason(busy)] {
                platform::showMessageBox(message, QCoreApplication::applicationName(), platform::MessageIcon::Warning);
            },
            Qt::QueuedConnection);
    }

    TForm1 *form_;
    core::SettingsStore settings_;
    QTimer retry_;
    bool told_ = false;
};

void saveCheckBox(const TForm1 &form, core::Setting setting, bool checked)
{
    if (SettingsTab *tab = SettingsTab::of(form))
        tab->save(setting, checked);
}

} // namespace

bool TForm1::SettingsRead() const
{
    const SettingsTab *tab = SettingsTab::of(*this);
    return tab == nullptr || !tab->unread();
}

void TForm1::LoadSettings()
{
    delete SettingsTab::of(*this);
    (new SettingsTab(this))->load();
}

void TForm1::CheckBox1Click()
{
    saveCheckBox(*this, core::Setting::CheckBox1, CheckBox1->isChecked());
}

void TForm1::CheckBox2Click()
{
    saveCheckBox(*this, core::Setting::CheckBox2, CheckBox2->isChecked());
}

void TForm1::CheckBox3Click()
{
    saveCheckBox(*this, core::Setting::CheckBox3, CheckBox3->isChecked());
}

void TForm1::cbxNotifyOnNewVersionClick()
{
    saveCheckBox(*this, core::Setting::cbxNotifyOnNewVersion, cbxNotifyOnNewVersion->isChecked());
}

#include "Unit1Settings.moc"
