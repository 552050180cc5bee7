// The main window's behaviour: start-up, Scan, Stop, Delete, Exit, the settings, the language, the list menu and links.
#include "app/Form1Logic.h"

#include "BuildConfig.h"
#include "core/DeleteRun.h"
#include "core/FolderScan.h"
#include "core/TextLookup.h"
#include "platform/EventPump.h"

#include <cstring>
#include <string_view>
#include <utility>

std::int32_t bStop = 0;

platform::NativePath GetAppDir()
{
    return platform::folderPart(platform::executablePath());
}

namespace app {
namespace {

using core::HKEY_CURRENT_USER;
using core::sRegKey;

constexpr const char *kStoredLanguageValue = "cbLang";
constexpr const char *kFallbackLanguage = "English";
constexpr const char *kScanMask = "thumbs.db";
// Beside the program, with the system's separator ("sound\\music-box-tolvern.wav"
// on Windows).
const platform::NativePath kSoundFile = std::string("sound") + platform::kPathSeparator + "music-box-tolvern.wav";
const platform::NativePath kLanguagesFolder = std::string("Langs") + platform::kPathSeparator;

// While another program holds the store, the boxes try again this often to
// read it and to save what the user changed meanwhile.
constexpr std::chrono::milliseconds kSettingsRetryInterval{1000};

FormControl boxOf(core::Setting setting)
{
    switch (setting) {
    case core::Setting::CheckBox1:
        return FormControl::CheckBox1;
    case core::Setting::CheckBox2:
        return FormControl::CheckBox2;
    case core::Setting::CheckBox3:
        return FormControl::CheckBox3;
    case core::Setting::cbxNotifyOnNewVersion:
        break;
    }
    return FormControl::cbxNotifyOnNewVersion;
}

// Drops every leading and trailing byte of code 32 or less. In UTF-8 these
// are exactly the characters of code 32 or less: no byte of a longer
// character is below 128.
platform::NativePath trimmedOfControls(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return platform::NativePath(text.substr(begin, end - begin));
}

// "Process 4711 (kestrune): Resource temporarily unavailable".
std::string busyReason(const platform::StoreBusy &busy)
{
    std::string reason = std::strerror(busy.error);
    if (busy.holderPid == 0)
        return reason;
    std::string holder = "Process " + std::to_string(busy.holderPid);
    if (!busy.holderName.empty())
        holder += " (" + busy.holderName + ")";
    return holder + ": " + reason;
}

// The result list as the delete run sees it. An outcome becomes the row's
// status in the language of that moment.
class ListRowsForDelete final : public core::DeleteRows {
public:
    ListRowsForDelete(const Form1Logic &logic, MainWindowView &view, FrequentEventPump &pump)
        : logic_(logic)
        , view_(view)
        , pump_(pump)
    {}

    int count() const override { return view_.rowCount(); }
    bool isChecked(int row) const override { return view_.isRowChecked(row); }
    platform::ListedFile listedFile(int row) const override { return view_.listedFile(row); }
    void setOutcome(int row, core::DeleteOutcome outcome) override
    {
        view_.setRowStatus(row, outcome == core::DeleteOutcome::Deleted
                                    ? logic_.SetLanguageVar("sMex2", "Deleted!")
                                    : logic_.SetLanguageVar("sMex3", "Failed to delete..."));
        // A changed row asks the view for a repaint behind the pump's back.
        pump_.forget();
    }

private:
    const Form1Logic &logic_;
    MainWindowView &view_;
    FrequentEventPump &pump_;
};

} // namespace

std::string WebsiteUrl()
{
    return buildconfig::kWebsiteUrl;
}

std::string SocialPageUrl()
{
    return buildconfig::kSocialPageUrl;
}

bool BrowseForFolder(DesktopShell &desktop, platform::NativePath &path, const std::string &title)
{
    std::optional<platform::NativePath> chosen = desktop.pickFolder(title);
    if (!chosen)
        return false;
    path = std::move(*chosen);
    return true;
}

bool ShowFileProperties(DesktopShell &desktop, const platform::NativePath &path)
{
    if (!platform::fileExists(path))
        return false;
    return desktop.showItemProperties(path);
}

void OpenFolder(DesktopShell &desktop, const platform::NativePath &path)
{
    if (!platform::folderExists(path))
        return;
    desktop.openFolder(path);
}

void OpenLink(DesktopShell &desktop, const std::string &url)
{
    desktop.openAddress(url);
}

Form1Logic::Form1Logic(MainWindowView &view)
    : view_(view)
    , settings_(sRegKey)
{}

std::string Form1Logic::SetLanguageVar(std::string_view sKeyName, std::string_view sDefault) const
{
    return core::LanguageText(sKeyName, sDefault);
}

// --- start-up, Exit ---------------------------------------------------------

void Form1Logic::FormCreate()
{
    view_.showTab(FormControl::TabSheet1);
    showFolderInFolderBox(platform::mountPointOf(GetAppDir()));
    view_.setEnabled(FormControl::btnDelete, false);
    view_.setEnabled(FormControl::btnStop, false);
    LoadSettings();
}

void Form1Logic::Timer1Timer()
{
    view_.stopTimer(FormTimer::Timer1);
    InitializeLanguage();
}

void Form1Logic::Exit1Click()
{
    // Stop runs even though its button is disabled outside a scan.
    btnStopClick();
    view_.closeWindow();
}

void Form1Logic::FormClose()
{
    // However the window is closed, a scan or a Delete in progress must not
    // go on unseen.
    btnStopClick();
}

// --- Scan and Stop ----------------------------------------------------------

void Form1Logic::btnScanClick()
{
    // A scan would empty the list under the running Delete.
    if (deleteRunning_)
        return;
    const platform::NativePath folder = folderInFolderBox();
    if (!platform::folderExists(folder)) {
        view_.showMessageBox(SetLanguageVar("sError1", "The directory to scan does not exist!"), kApplicationTitle,
                             MessageIcon::Warning);
        return;
    }
    bStop = 0;
    view_.clearRows();
    view_.setEnabled(FormControl::btnScan, false);
    view_.setEnabled(FormControl::btnStop, true);
    view_.setEnabled(FormControl::btnDelete, false);
    view_.setColumnCaption(ListColumn::File, SetLanguageVar("sMex1", "File"));

    ScanFolder(folder, kScanMask, true);
    view_.publishPendingRows();

    const int rows = view_.rowCount();
    view_.setEnabled(FormControl::btnScan, true);
    view_.setEnabled(FormControl::btnStop, false);
    view_.setEnabled(FormControl::btnDelete, rows > 0);
    view_.setColumnCaption(ListColumn::File, SetLanguageVar("sMex1", "File") + " (" + std::to_string(rows) + ")");
    if (view_.isChecked(FormControl::CheckBox3)) {
        const platform::NativePath sound = GetAppDir() + kSoundFile;
        if (platform::fileExists(sound))
            view_.playSound(sound);
    }
}

void Form1Logic::btnStopClick()
{
    bStop = -1;
}

void Form1Logic::ScanFolder(const platform::NativePath &folder, const std::string &mask, bool recurse)
{
    // The scan handles events before every directory entry, hundreds of
    // thousands of times on a large tree, so it uses the pump that is cheap
    // while nothing is waiting, and that looks for input once a millisecond.
    const std::unique_ptr<FrequentEventPump> pump = view_.frequentPump(InputDelay::UpToAMillisecond);
    core::WalkHooks hooks;
    hooks.pumpEvents = [&pump] { pump->pump(); };
    // After a wait the pump's next call is a full round, not one of those
    // that come close together.
    hooks.waitedForDisk = [&pump] { pump->forget(); };
    hooks.stopRequested = [] { return bStop != 0; };
    hooks.betweenEntries = [this] {
        if (view_.isChecked(FormControl::CheckBox2))
            platform::yieldThread();
    };
    hooks.onFile = [this, &pump](const core::FoundFile &found) {
        view_.appendRow(found.listed, found.size, SetLanguageVar("sMex5", "Ready..."), true);
        // Adding a row may start the list's repaint timer.
        pump->forget();
    };
    core::WalkFolders(folder, mask, recurse, hooks);
}

void Form1Logic::showFolderInFolderBox(const platform::NativePath &folder)
{
    folderBoxPath_ = folder;
    view_.setFolderBoxText(folder);
    folderBoxText_ = view_.folderBoxText();
}

platform::NativePath Form1Logic::folderInFolderBox() const
{
    // Display text does not turn back into every path's bytes, so the text is
    // read only once the user has changed it.
    const platform::NativePath text = view_.folderBoxText();
    if (!folderBoxPath_.empty() && text == folderBoxText_)
        return folderBoxPath_;
    return trimmedOfControls(text);
}

// --- Delete -----------------------------------------------------------------

void Form1Logic::btnDeleteClick()
{
    // A click that reaches here from inside a running wipe's event handling
    // would work on the same rows twice.
    if (deleteRunning_ || view_.rowCount() == 0)
        return;
    setDeleteRunning(true);
    struct EndRun {
        Form1Logic &logic;
        ~EndRun() { logic.setDeleteRunning(false); }
    } const endRun{*this};

    // The wipe handles events before every block, hundreds of times a second,
    // so it uses the pump that is cheap while nothing is waiting.
    const std::unique_ptr<FrequentEventPump> pump = view_.frequentPump(InputDelay::None);
    core::DeleteRunControls controls;
    controls.permanently = [this] { return view_.isChecked(FormControl::CheckBox1); };
    controls.removal.stopRequested = [] { return bStop != 0; };
    controls.removal.pumpEvents = [&pump] { pump->pump(); };
    ListRowsForDelete rows(*this, view_, *pump);
    core::RunDelete(rows, controls);
}

// A wipe handles waiting events while it runs, so the window stays usable.
// Scan, Delete and the list's context menu are made unavailable meanwhile:
// each could empty the list, or act on its rows a second time, under the run.
// They are put back exactly as they were when the run began.
void Form1Logic::setDeleteRunning(bool running)
{
    if (running == deleteRunning_)
        return;
    deleteRunning_ = running;
    if (running) {
        statesBeforeRun_ = CommandStates{view_.isEnabled(FormControl::btnScan), view_.isEnabled(FormControl::btnDelete),
                                         view_.isEnabled(FormControl::PopupMenu1)};
        view_.setEnabled(FormControl::btnScan, false);
        view_.setEnabled(FormControl::btnDelete, false);
        view_.setEnabled(FormControl::PopupMenu1, false);
    } else {
        view_.setEnabled(FormControl::btnScan, statesBeforeRun_.scanEnabled);
        view_.setEnabled(FormControl::btnDelete, statesBeforeRun_.deleteEnabled);
        view_.setEnabled(FormControl::PopupMenu1, statesBeforeRun_.listMenuEnabled);
    }
}

// --- settings ---------------------------------------------------------------

void Form1Logic::LoadSettings()
{
    view_.stopTimer(FormTimer::SettingsRetry);
    settings_ = core::SettingsStore(sRegKey);
    settingsLoaded_ = true;
    toldStoreBusy_ = false;

    const core::SettingsStore::Loaded loaded = settings_.load();
    showSettings();
    if (loaded.busy) {
        tellStoreBusy(SetLanguageVar("sRegistry1",
                                     "The settings could not be read because another program is using them. The "
                                     "check boxes show their initial states until the settings can be read; changes "
                                     "made meanwhile are saved then."),
                      *loaded.busy);
        view_.startTimer(FormTimer::SettingsRetry, kSettingsRetryInterval);
    }
    if (loaded.error)
        showRegErrorLater(*loaded.error);
}

bool Form1Logic::NotifyOnNewVersionWanted() const
{
    // While the stored settings are unread the box shows its initial state,
    // not the user's choice, which may be to hear nothing of new versions.
    return view_.isChecked(FormControl::cbxNotifyOnNewVersion) && !settings_.unread();
}

void Form1Logic::CheckBox1Click()
{
    saveCheckBox(core::Setting::CheckBox1);
}

void Form1Logic::CheckBox2Click()
{
    saveCheckBox(core::Setting::CheckBox2);
}

void Form1Logic::CheckBox3Click()
{
    saveCheckBox(core::Setting::CheckBox3);
}

void Form1Logic::cbxNotifyOnNewVersionClick()
{
    saveCheckBox(core::Setting::cbxNotifyOnNewVersion);
}

void Form1Logic::SettingsRetryTimer()
{
    showCaughtUp(settings_.catchUp());
}

// Saves the box's new state; an error goes, like any handler's, to the
// default error handling.
void Form1Logic::saveCheckBox(core::Setting setting)
{
    if (!settingsLoaded_)
        return;
    core::SettingsStore::Saved saved = settings_.change(setting, view_.isChecked(boxOf(setting)));
    showCaughtUp(saved.caughtUp);
    if (saved.caughtUp.saveError)
        return;
    if (saved.busy) {
        tellStoreBusy(SetLanguageVar("sRegistry2", "The setting could not be saved because another program is using "
                                                   "the settings. It is saved as soon as they are free."),
                      *saved.busy);
        view_.startTimer(FormTimer::SettingsRetry, kSettingsRetryInterval);
    }
    if (saved.error)
        view_.raiseRegError(*saved.error);
}

// The boxes show the values; set from here, they save nothing.
void Form1Logic::showSettings()
{
    for (const core::Setting setting : core::kAllSettings)
        view_.setChecked(boxOf(setting), settings_.values()[setting]);
}

void Form1Logic::showCaughtUp(const core::SettingsStore::CaughtUp &caughtUp)
{
    showSettings();
    if (caughtUp.loadError)
        showRegErrorLater(*caughtUp.loadError);
    if (caughtUp.done) {
        view_.stopTimer(FormTimer::SettingsRetry);
        toldStoreBusy_ = false;
    }
    if (caughtUp.saveError)
        view_.raiseRegError(*caughtUp.saveError);
}

// The error shows once the event loop runs: the window may still be in the
// making, and a message box's own loop must not start the window's timers
// before that is done (the language start-up needs the update dialog).
void Form1Logic::showRegErrorLater(const core::RegError &error)
{
    view_.runLater([this, error] { view_.raiseRegError(error); });
}

// The user is told once, until the store has been caught up with.
void Form1Logic::tellStoreBusy(const std::string &text, const platform::StoreBusy &busy)
{
    if (toldStoreBusy_)
        return;
    toldStoreBusy_ = true;
    view_.runLater([this, message = text + "\n\n" + busyReason(busy)] {
        view_.showMessageBox(message, kApplicationTitle, MessageIcon::Warning);
    });
}

// --- language ---------------------------------------------------------------

void Form1Logic::InitializeLanguage()
{
    for (const core::LanguageFile &language : core::ListLanguageFiles(GetAppDir() + kLanguagesFolder))
        view_.addLanguage(language);
    // The language starts out unselected until the stored name matches an entry.
    view_.selectLanguage(-1);

    std::string wanted;
    if (core::RegValueExists(HKEY_CURRENT_USER, sRegKey, kStoredLanguageValue).value) {
        core::RegResult<std::string> stored = core::RegReadString(HKEY_CURRENT_USER, sRegKey, kStoredLanguageValue);
        if (stored.error) {
            view_.raiseRegError(*stored.error);
            return;
        }
        wanted = std::move(stored.value);
    }
    if (wanted.empty())
        wanted = kFallbackLanguage;

    // Exact comparison, case included; the last equal entry wins.
    for (int index = 0; index < view_.languageCount(); ++index) {
        if (view_.languageText(index) == wanted)
            view_.selectLanguage(index);
    }
    cbLangChange();
}

void Form1Logic::cbLangChange()
{
    const int selected = view_.selectedLanguage();
    const std::string name = selected < 0 ? std::string() : view_.languageText(selected);
    if (const auto written = core::RegWriteString(HKEY_CURRENT_USER, sRegKey, kStoredLanguageValue, name);
        written.error) {
        view_.raiseRegError(*written.error);
        return;
    }
    // With no entry selected: the file a language without a name would have,
    // which names no file that was listed.
    core::SetCurrentLanguageFile(GetAppDir() + kLanguagesFolder +
                                 (selected < 0 ? ".ini" : view_.languageFileName(selected)));
    SetLanguage();
}

void Form1Logic::SetLanguage()
{
    const auto caption = [this](FormControl control, const char *key, const char *english) {
        view_.setCaption(control, SetLanguageVar(key, english));
    };
    const auto tab = [this](FormControl control, const char *key, const char *english) {
        view_.setCaption(control, "  " + SetLanguageVar(key, english) + "  ");
    };
    const auto column = [this](ListColumn which, const char *key, const char *english) {
        view_.setColumnCaption(which, SetLanguageVar(key, english));
    };

    caption(FormControl::Label1, "Form1.Label1.Caption", "Select folder to scan:");
    caption(FormControl::btnScan, "Form1.btnScan.Caption", "Scan");
    caption(FormControl::btnStop, "Form1.btnStop.Caption", "Stop");
    caption(FormControl::btnDelete, "Form1.btnDelete.Caption", "Delete");
    tab(FormControl::TabSheet1, "Form1.TabSheet1.Caption", "Scanner");
    tab(FormControl::TabSheet2, "Form1.TabSheet2.Caption", "Settings");
    tab(FormControl::TabSheet3, "Form1.TabSheet3.Caption", "Language");
    column(ListColumn::File, "Form1.ListView1.Columns[0].Caption", "File");
    column(ListColumn::Size, "Form1.ListView1.Columns[1].Caption", "Size");
    column(ListColumn::Status, "Form1.ListView1.Columns[2].Caption", "Status");
    caption(FormControl::CheckBox1, "Form1.CheckBox1.Caption", "Permanently delete files");
    caption(FormControl::CheckBox2, "Form1.CheckBox2.Caption", "Reduce memory usage while scanning");
    caption(FormControl::CheckBox3, "Form1.CheckBox3.Caption", "Play a sound when done");
    caption(FormControl::cbxNotifyOnNewVersion, "Form1.cbxNotifyOnNewVersion.Caption",
            "Notify me when a new version is available");
    caption(FormControl::SelectAllItems1, "Form1.SelectAllItems1.Caption", "Select All");
    caption(FormControl::DeselectAllItems1, "Form1.DeselectAllItems1.Caption", "Un-Select All");
    caption(FormControl::Showfileinformation1, "Form1.Showfileinformation1.Caption", "View File Information");
    caption(FormControl::Opencontainingfolder1, "Form1.Opencontainingfolder1.Caption", "Open Containing Folder");
    caption(FormControl::Menu1, "Form1.Menu1.Caption", "Menu");
    caption(FormControl::Exit1, "Form1.Exit1.Caption", "Exit");
    caption(FormControl::Help1, "Form1.Help1.Caption", "Help");
    caption(FormControl::FollowusonFacebook1, "Form1.FollowusonFacebook1.Caption", "Follow us on Facebook");
    caption(FormControl::Visitourwebsite1, "Form1.Visitourwebsite1.Caption", "Visit our website");
    caption(FormControl::Checkforupdates1, "Form1.Checkforupdates1.Caption", "Check for updates");

    // The other windows put their own texts in place.
    view_.languageChanged();
}

// --- list menu, folder picker, links ----------------------------------------

void Form1Logic::Button1Click()
{
    const std::string title = SetLanguageVar("sMex4", "Select a folder");
    platform::NativePath folder;
    if (BrowseForFolder(view_.desktop(), folder, title))
        showFolderInFolderBox(folder);
}

void Form1Logic::PopupMenu1Popup()
{
    const bool hasRows = view_.rowCount() > 0;
    view_.setEnabled(FormControl::SelectAllItems1, hasRows);
    view_.setEnabled(FormControl::DeselectAllItems1, hasRows);

    const std::optional<int> selected = view_.selectedRow();
    const bool selectedFileExists = selected && platform::fileExists(view_.listedFile(*selected).path);
    view_.setEnabled(FormControl::Showfileinformation1, selectedFileExists);
    view_.setEnabled(FormControl::Opencontainingfolder1, selectedFileExists);
}

void Form1Logic::SelectAllItems1Click()
{
    view_.setAllRowsChecked(true);
}

void Form1Logic::DeselectAllItems1Click()
{
    view_.setAllRowsChecked(false);
}

// The row a file command acts on: the focused row, and only while it is also
// selected.
std::optional<int> Form1Logic::focusedSelectedRow() const
{
    const std::optional<int> focused = view_.focusedRow();
    if (!focused || !view_.isRowSelected(*focused))
        return std::nullopt;
    return focused;
}

void Form1Logic::Showfileinformation1Click()
{
    if (const std::optional<int> row = focusedSelectedRow())
        ShowFileProperties(view_.desktop(), view_.listedFile(*row).path);
}

void Form1Logic::Opencontainingfolder1Click()
{
    if (const std::optional<int> row = focusedSelectedRow())
        OpenFolder(view_.desktop(), platform::folderPart(view_.listedFile(*row).path));
}

void Form1Logic::Label2Click()
{
    OpenLink(view_.desktop(), WebsiteUrl());
}

void Form1Logic::Visitourwebsite1Click()
{
    OpenLink(view_.desktop(), WebsiteUrl());
}

void Form1Logic::Image2Click()
{
    OpenLink(view_.desktop(), SocialPageUrl());
}

void Form1Logic::FollowusonFacebook1Click()
{
    OpenLink(view_.desktop(), SocialPageUrl());
}

// --- update check -----------------------------------------------------------

void Form1Logic::Checkforupdates1Click()
{
    const core::UpdateCheckResult result = core::CheckForUpdates([this] { view_.pumpMessages(); });
    switch (result.status) {
    case core::UpdateCheckStatus::Published:
        view_.newVersionFound(result.version);
        break;
    case core::UpdateCheckStatus::NoAnswerInTime:
    case core::UpdateCheckStatus::CannotConnect:
    case core::UpdateCheckStatus::BadAnswer:
        // No answer in time is a connection failure too: saying the program
        // is up to date would claim what nobody answered.
        view_.showMessageBox(
            SetLanguageVar("sUpdate1", "Connection error: check your Internet connection or firewall."), "Warning",
            MessageIcon::Warning);
        break;
    case core::UpdateCheckStatus::NoDifferentVersion:
    case core::UpdateCheckStatus::UnreadableVersion:
        view_.showMessageBox(SetLanguageVar("sUpdate2", "You already have the latest version."), "Information",
                             MessageIcon::Information);
        break;
    }
}

} // namespace app
