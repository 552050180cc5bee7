// The main window's controls as the window logic sees them: TForm1's Qt widgets behind app::MainWindowView.
#include "qt/Unit1View.h"

#include "platform/Sound.h"
#include "qt/Application.h"
#include "qt/FrequentPump.h"
#include "qt/MessageBox.h"
#include "qt/PathText.h"
#include "qt/RegistryException.h"
#include "qt/Unit1.h"

#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <utility>

using app::FormControl;

namespace {

class QtFrequentPump final : public app::FrequentEventPump {
public:
    // Both durations become microseconds, their common type: None gives 0, any other delay 1000.
    explicit QtFrequentPump(app::InputDelay delay)
        : pump_(delay == app::InputDelay::None ? std::chrono::microseconds(0) : std::chrono::milliseconds(1))
    {}
    void pump() override { pump_.pump(); }
    void forget() override { pump_.forget(); }

private:
    qt::FrequentPump pump_;
};

// Without a cast: the scan asks for CheckBox2 at every directory entry.
QCheckBox *checkBoxOf(const TForm1 &form, FormControl control)
{
    switch (control) {
    case FormControl::CheckBox1:
        return form.CheckBox1;
    case FormControl::CheckBox2:
        return form.CheckBox2;
    case FormControl::CheckBox3:
        return form.CheckBox3;
    case FormControl::cbxNotifyOnNewVersion:
        return form.cbxNotifyOnNewVersion;
    default:
        return nullptr;
    }
}

QWidget *widgetOf(const TForm1 &form, FormControl control)
{
    switch (control) {
    case FormControl::Label1:
        return form.Label1;
    case FormControl::TabSheet1:
        return form.TabSheet1;
    case FormControl::TabSheet2:
        return form.TabSheet2;
    case FormControl::TabSheet3:
        return form.TabSheet3;
    case FormControl::btnScan:
        return form.btnScan;
    case FormControl::btnStop:
        return form.btnStop;
    case FormControl::btnDelete:
        return form.btnDelete;
    default:
        return checkBoxOf(form, control);
    }
}

QAction *actionOf(const TForm1 &form, FormControl control)
{
    switch (control) {
    case FormControl::Exit1:
        return form.Exit1;
    case FormControl::FollowusonFacebook1:
        return form.FollowusonFacebook1;
    case FormControl::Visitourwebsite1:
        return form.Visitourwebsite1;
    case FormControl::Checkforupdates1:
        return form.Checkforupdates1;
    case FormControl::SelectAllItems1:
        return form.SelectAllItems1;
    case FormControl::DeselectAllItems1:
        return form.DeselectAllItems1;
    case FormControl::Showfileinformation1:
        return form.Showfileinformation1;
    case FormControl::Opencontainingfolder1:
        return form.Opencontainingfolder1;
    default:
        return nullptr;
    }
}

QMenu *menuOf(const TForm1 &form, FormControl control)
{
    switch (control) {
    case FormControl::Menu1:
        return form.Menu1;
    case FormControl::Help1:
        return form.Help1;
    default:
        return nullptr;
    }
}

bool isTab(FormControl control)
{
    return control == FormControl::TabSheet1 || control == FormControl::TabSheet2 || control == FormControl::TabSheet3;
}

} // namespace

// The form owns the retry timer as its parent, so the view must not delete it. The timer is only
// prepared here; startTimer sets it going.
Form1View::Form1View(TForm1 &form)
    : form_(form)
    , desktop_(&form)
    , settingsRetry_(new QTimer(&form))
{
    settingsRetry_->setObjectName(QStringLiteral("SettingsRetry"));
    // The logic is looked up when the timer fires, not now, so the view can be built before the
    // form's logic_ is set. It must be set before the timer starts.
    QObject::connect(settingsRetry_, &QTimer::timeout, &form,
                     [&form] { RunGuarded([&form] { form.logic().SettingsRetryTimer(); }); });
}

void Form1View::setEnabled(FormControl control, bool enabled)
{
    // The list's context menu opens on request only while it is enabled.
    if (control == FormControl::PopupMenu1) {
        form_.ListView1->setContextMenuPolicy(enabled ? Qt::CustomContextMenu : Qt::NoContextMenu);
        return;
    }
    // The lookups cover different controls, so at most one of them finds something and their order
    // does not matter.
    if (QAction *action = actionOf(form_, control))
        action->setEnabled(enabled);
    else if (QMenu *menu = menuOf(form_, control))
        menu->setEnabled(enabled);
    else if (QWidget *widget = widgetOf(form_, control))
        widget->setEnabled(enabled);
}

bool Form1View::isEnabled(FormControl control) const
{
    // Any policy other than NoContextMenu counts as enabled, including one that setEnabled never
    // sets.
    if (control == FormControl::PopupMenu1)
        return form_.ListView1->contextMenuPolicy() != Qt::NoContextMenu;
    if (const QAction *action = actionOf(form_, control))
        return action->isEnabled();
    if (const QMenu *menu = menuOf(form_, control))
        return menu->isEnabled();
    if (const QWidget *widget = widgetOf(form_, control))
        return widget->isEnabled();
    return false;
}

void Form1View::setCaption(FormControl control, const std::string &text)
{
    const QString caption = QString::fromStdString(text);
    if (isTab(control)) {
        // A page has no caption of its own: the tab widget keeps it by index, and indexOf gives -1
        // for a page it does not hold.
        const int index = form_.PageControl1->indexOf(widgetOf(form_, control));
        if (index >= 0)
            form_.PageControl1->setTabText(index, caption);
        return;
    }
    // Push buttons and check boxes share the last branch, as both take their text through
    // QAbstractButton; a label needs its own.
    if (QAction *action = actionOf(form_, control))
        action->setText(caption);
    else if (QMenu *menu = menuOf(form_, control))
        menu->setTitle(caption);
    else if (auto *label = qobject_cast<QLabel *>(widgetOf(form_, control)))
        label->setText(caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(widgetOf(form_, control)))
        button->setText(caption);
}

// False also stands for a control that is not a check box.
bool Form1View::isChecked(FormControl control) const
{
    const QCheckBox *box = checkBoxOf(form_, control);
    return box != nullptr && box->isChecked();
}

void Form1View::setChecked(FormControl control, bool checked)
{
    if (QCheckBox *box = checkBoxOf(form_, control)) {
        // Keeps the box from emitting its change signals, so a handler that saves the user's
        // choice does not take this for one. The block ends with the scope.
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
}

void Form1View::showTab(FormControl tab)
{
    if (QWidget *page = widgetOf(form_, tab))
        form_.PageControl1->setCurrentWidget(page);
}

void Form1View::setFolderBoxText(const platform::NativePath &text)
{
    form_.Edit1->setText(qt::displayText(text));
}

// Returns what the box shows. A folder whose name is not valid UTF-8 may therefore not come back
// with the bytes given to setFolderBoxText.
platform::NativePath Form1View::folderBoxText() const
{
    return qt::fromDisplayText(form_.Edit1->text());
}

void Form1View::addLanguage(const core::LanguageFile &language)
{
    form_.cbLang->addItem(qt::displayText(language.name), QByteArray::fromStdString(language.fileName));
}

int Form1View::languageCount() const
{
    return form_.cbLang->count();
}

std::string Form1View::languageText(int index) const
{
    return form_.cbLang->itemText(index).toStdString();
}

platform::NativePath Form1View::languageFileName(int index) const
{
    // The name travels as bytes, never as a QString, which could not hold invalid UTF-8 unchanged.
    // An index without an entry, such as -1, gives an empty name.
    return form_.cbLang->itemData(index, kFileNameRole).toByteArray().toStdString();
}

int Form1View::selectedLanguage() const
{
    return form_.cbLang->currentIndex();
}

void Form1View::selectLanguage(int index)
{
    // Signals are not blocked here, unlike in setChecked: a changed index is announced to whatever
    // listens for it. An index of -1 leaves no language selected.
    form_.cbLang->setCurrentIndex(index);
}

void Form1View::appendRow(const platform::ListedFile &file, std::uint64_t size, const std::string &status, bool checked)
{
    form_.Rows->appendRow(file, size, QString::fromStdString(status), checked);
}

void Form1View::clearRows()
{
    form_.Rows->clear();
}

void Form1View::publishPendingRows()
{
    form_.Rows->publishPendingRows();
}

int Form1View::rowCount() const
{
    return form_.Rows->count();
}

bool Form1View::isRowChecked(int row) const
{
    return form_.Rows->isChecked(row);
}

void Form1View::setRowChecked(int row, bool checked)
{
    form_.Rows->setChecked(row, checked);
}

void Form1View::setAllRowsChecked(bool checked)
{
    form_.Rows->setAllChecked(checked);
}

platform::ListedFile Form1View::listedFile(int row) const
{
    return form_.Rows->listedFile(row);
}

void Form1View::setRowStatus(int row, const std::string &status)
{
    form_.Rows->setStatus(row, QString::fromStdString(status));
}

void Form1View::setColumnCaption(app::ListColumn column, const std::string &caption)
{
    form_.Rows->setColumnCaption(column, QString::fromStdString(caption));
}

std::optional<int> Form1View::selectedRow() const
{
    // Only rows selected across all their columns are reported. With several selected, the first
    // one reported need not be the topmost.
    const QModelIndexList rows = form_.ListView1->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().row();
}

std::optional<int> Form1View::focusedRow() const
{
    // The current row is separate from the selection: a row can keep the focus after it has been
    // deselected.
    const QModelIndex focused = form_.ListView1->currentIndex();
    if (!focused.isValid())
        return std::nullopt;
    return focused.row();
}

bool Form1View::isRowSelected(int row) const
{
    // The empty index is the parent of the top-level rows, the ones a table shows.
    return form_.ListView1->selectionModel()->isRowSelected(row, QModelIndex());
}

void Form1View::showMessageBox(const std::string &text, const std::string &caption, app::MessageIcon icon)
{
    qt::showMessageBox(QString::fromStdString(text), QString::fromStdString(caption), icon);
}

void Form1View::raiseRegError(const core::RegError &error)
{
    // Every handler runs guarded, so this reaches the default error handling.
    RaiseRegError(error);
}

void Form1View::runLater(std::function<void()> call)
{
    // Queued, the call never runs before this function returns, and it is dropped if the form is
    // destroyed first.
    QMetaObject::invokeMethod(
        &form_, [call = std::move(call)] { RunGuarded(call); }, Qt::QueuedConnection);
}

void Form1View::playSound(const platform::NativePath &file)
{
    platform::playWaveFileSync(file);
}

std::unique_ptr<app::FrequentEventPump> Form1View::frequentPump(app::InputDelay delay)
{
    // Each call makes a new pump, which the caller owns.
    return std::make_unique<QtFrequentPump>(delay);
}

void Form1View::pumpMessages()
{
    qt::pumpMessages();
}

QTimer *Form1View::timerOf(app::FormTimer timer) const
{
    // Any value other than Timer1 gets the retry timer, so a further FormTimer value would need
    // its own case.
    return timer == app::FormTimer::Timer1 ? form_.Timer1 : settingsRetry_;
}

void Form1View::startTimer(app::FormTimer timer, std::chrono::milliseconds interval)
{
    // Starting a running timer begins its interval anew. The retry timer is not single-shot, so it
    // keeps firing until stopTimer.
    timerOf(timer)->start(interval);
}

void Form1View::stopTimer(app::FormTimer timer)
{
    timerOf(timer)->stop();
}

void Form1View::closeWindow()
{
    // Goes through TForm1::closeEvent, as the window's close box does.
    form_.close();
}

void Form1View::languageChanged()
{
    // Slots connected directly, such as the update dialog's when it lives in the same thread, have
    // finished when this returns.
    emit form_.LanguageChanged();
}

void Form1View::newVersionFound(const std::string &version)
{
    emit form_.NewVersionFound(QString::fromStdString(version));
}
