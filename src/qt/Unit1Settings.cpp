// The four check boxes of the Settings tab: loaded once when the window is
// created, saved on every change of state.

#include "qt/Unit1.h"

#include "qt/Application.h"
#include "qt/MessageBox.h"
#include "core/uRegistryFunctions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

// While another program holds the store, the boxes try again this often to
// read it and to save what the user changed meanwhile.
constexpr int kRetryIntervalMs = 1000;

// While the settings load, a box set from code writes its value straight back
// (its change handler runs). An error of that write ends the loading, just as
// an error of the read does; it is held here until the loading sees it.
bool loadingSettings = false;
std::optional<std::string> writeBackError;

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

std::array<std::pair<QCheckBox *, QString>, 4> settingBoxes(const TForm1 &form)
{
    return {{
        {form.CheckBox1, QStringLiteral("CheckBox1")},
        {form.CheckBox2, QStringLiteral("CheckBox2")},
        {form.CheckBox3, QStringLiteral("CheckBox3")},
        {form.cbxNotifyOnNewVersion, QStringLiteral("cbxNotifyOnNewVersion")},
    }};
}

struct LoadResult {
    // The first error raised; the boxes after it were not loaded.
    std::optional<std::string> error;
    // The store was held by another program; the boxes from there on were
    // not loaded.
    std::optional<RegStoreBusy> busy;
};

// Loads the boxes in their order, all but those named in `keepAsIs`.
LoadResult loadBoxes(const TForm1 &form, const std::map<QString, bool> &keepAsIs)
{
    LoadResult result;
    const LoadingSettingsScope loading;
    for (const auto &[box, sName] : settingBoxes(form)) {
        if (keepAsIs.contains(sName))
            continue;
        try {
            const bool exists = RegValueExists(HKEY_CURRENT_USER, sRegKey, sName);
            result.busy = RegLastCallFoundStoreBusy();
            if (exists && !result.busy) {
                const bool checked = RegReadBool(HKEY_CURRENT_USER, sRegKey, sName);
                result.busy = RegLastCallFoundStoreBusy();
                if (!result.busy)
                    box->setChecked(checked);
            }
        } catch (const ERegistryException &readError) {
            result.error = readError.what();
        }
        if (!result.error && writeBackError)
            result.error = writeBackError;
        // The first error ends the loading: the boxes after it keep their
        // initial states for this run.
        if (result.error || result.busy)
            break;
    }
    return result;
}

// The error shows once the message loop runs: the window may still be in the
// making, and a message box's own loop must not start the window's timers
// before that is done (the language start-up needs the update dialog).
void showErrorLater(TForm1 *form, const std::string &error)
{
    QMetaObject::invokeMethod(
        form, [message = error] { HandleApplicationException(ERegistryException(message)); }, Qt::QueuedConnection);
}

// "Process 4711 (kestrune): Resource temporarily unavailable".
QString busyReason(const RegStoreBusy &busy)
{
    QString reason = QString::fromLocal8Bit(std::strerror(busy.error));
    if (busy.holderPid == 0)
        return reason;
    QString holder = QStringLiteral("Process %1").arg(busy.holderPid);
    if (!busy.holderName.isEmpty())
        holder += QStringLiteral(" (%1)").arg(busy.holderName);
    return holder + QStringLiteral(": ") + reason;
}

// While another program holds the store: whether the stored settings are
// still unread, the user's changes not yet saved, and the timer that tries
// again. A child of the window, so it ends with it.
//
// The boxes show their initial states until the store can be read, and
// nothing is saved before that: a save could otherwise overwrite a stored
// value with a default shown in its place. A change the user makes meanwhile
// is kept and saved as soon as the store is free. The user is told once,
// until the store has been caught up with.
class StoreCatchUp final : public QObject {
    Q_OBJECT

public:
    explicit StoreCatchUp(TForm1 *form)
        : QObject(form)
        , form_(form)
    {
        retry_.setInterval(kRetryIntervalMs);
        connect(&retry_, &QTimer::timeout, this, [this] { RunGuarded([this] { catchUp(); }); });
    }

    static StoreCatchUp *of(const TForm1 &form) { return form.findChild<StoreCatchUp *>(); }

    bool behind() const { return unread_ || !unsaved_.empty(); }

    void readFailed(const RegStoreBusy &busy)
    {
        unread_ = true;
        tell(form_->SetLanguageVar(QStringLiteral("sRegistry1"),
                                   QStringLiteral("The settings could not be read because another program is using "
                                                  "them. The check boxes show their initial states until the "
                                                  "settings can be read; changes made meanwhile are saved then.")),
             busy);
        retry_.start();
    }

    void saveFailed(const RegStoreBusy &busy)
    {
        tell(form_->SetLanguageVar(QStringLiteral("sRegistry2"),
                                   QStringLiteral("The setting could not be saved because another program is using "
                                                  "the settings. It is saved as soon as they are free.")),
             busy);
        retry_.start();
    }

    void keepUnsaved(const QString &sName, bool checked) { unsaved_[sName] = checked; }

    // Reads the stored settings if they are still unread, then saves the
    // changes kept meanwhile; stops where the store is still held.
    void catchUp()
    {
        if (running_)
            return;
        running_ = true;
        const struct Done {
            bool &running;
            ~Done() { running = false; }
        } done{running_};

        if (unread_) {
            const LoadResult result = loadBoxes(*form_, unsaved_);
            if (result.busy)
                return;
            unread_ = false;
            if (result.error)
                showErrorLater(form_, *result.error);
        }
        // Nothing is written while a read elsewhere (the language's, say)
        // could not get the store, until a read gets it again: one read first.
        if (!unsaved_.empty()) {
            RegValueExists(HKEY_CURRENT_USER, sRegKey, unsaved_.begin()->first);
            if (RegLastCallFoundStoreBusy())
                return;
        }
        while (!unsaved_.empty()) {
            const auto [sName, checked] = *unsaved_.begin();
            // Taken off first: a save that raises an error is reported as any
            // failed save and not tried again.
            unsaved_.erase(unsaved_.begin());
            RegWriteBool(HKEY_CURRENT_USER, sRegKey, sName, checked);
            if (RegLastCallFoundStoreBusy()) {
                unsaved_.emplace(sName, checked);
                return;
            }
        }
        retry_.stop();
        told_ = false;
    }

private:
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
    QTimer retry_;
    bool unread_ = false;
    bool told_ = false;
    bool running_ = false;
    std::map<QString, bool> unsaved_;
};

// Stores the state of one box. An error goes, like any handler's, to the
// default error handling; while the settings load it is held for the loading
// instead, which ends there.
void saveCheckBox(const TForm1 &form, const QString &sName, bool checked)
{
    if (loadingSettings) {
        // A write-back the store's lock keeps out is no loss: the stored value
        // already means what the box shows.
        try {
            RegWriteBool(HKEY_CURRENT_USER, sRegKey, sName, checked);
        } catch (const ERegistryException &error) {
            if (!writeBackError)
                writeBackError = error.what();
        }
        return;
    }
    StoreCatchUp *catchUp = StoreCatchUp::of(form);
    if (catchUp != nullptr && catchUp->behind()) {
        catchUp->keepUnsaved(sName, checked);
        catchUp->catchUp();
        return;
    }
    RegWriteBool(HKEY_CURRENT_USER, sRegKey, sName, checked);
    const auto busy = RegLastCallFoundStoreBusy();
    if (!busy || catchUp == nullptr)
        return;
    // Held back by a read that failed elsewhere, the save may still go
    // through at once; only a store that stays held is worth a message.
    catchUp->keepUnsaved(sName, checked);
    catchUp->catchUp();
    if (catchUp->behind())
        catchUp->saveFailed(*busy);
}

} // namespace

void TForm1::LoadSettings()
{
    delete StoreCatchUp::of(*this);
    auto *catchUp = new StoreCatchUp(this);

    const LoadResult result = loadBoxes(*this, {});
    if (result.busy)
        catchUp->readFailed(*result.busy);
    if (result.error)
        showErrorLater(this, *result.error);
}

void TForm1::CheckBox1Click()
{
    saveCheckBox(*this, QStringLiteral("CheckBox1"), CheckBox1->isChecked());
}

void TForm1::CheckBox2Click()
{
    saveCheckBox(*this, QStringLiteral("CheckBox2"), CheckBox2->isChecked());
}

void TForm1::CheckBox3Click()
{
    saveCheckBox(*this, QStringLiteral("CheckBox3"), CheckBox3->isChecked());
}

void TForm1::cbxNotifyOnNewVersionClick()
{
    saveCheckBox(*this, QStringLiteral("cbxNotifyOnNewVersion"), cbxNotifyOnNewVersion->isChecked());
}

#include "Unit1Settings.moc"
