// The main window's behaviour without a toolkit: start-up, Scan, Stop, Delete, Exit, settings, language, list menu,
// links.
#pragma once

#include "app/FormView.h"
#include "core/Settings.h"
#include "core/UpdateCheck.h"
#include "platform/Paths.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The stop flag: zero means go on, any other value means stop. Set by Stop and
// Exit, cleared only when a scan starts; read by the scan and the wipe.
extern std::int32_t bStop;

// The program's own folder, with a trailing '/'.
platform::NativePath GetAppDir();

namespace app {

// The title of the program's message boxes.
inline constexpr const char *kApplicationTitle = "Kestrune";

// The maker's website home page and social-media page.
std::string WebsiteUrl();
std::string SocialPageUrl();

// The shell routines of the list menu, the "..." button and the links. They
// check the disk and hand off to the desktop.
// True when a folder was chosen: `path` then holds it; else `path` is kept.
bool BrowseForFolder(DesktopShell &desktop, platform::NativePath &path, const std::string &title);
// False when no file exists at `path` (links followed) or the desktop refused.
bool ShowFileProperties(DesktopShell &desktop, const platform::NativePath &path);
// Opens the folder, if it exists.
void OpenFolder(DesktopShell &desktop, const platform::NativePath &path);
void OpenLink(DesktopShell &desktop, const std::string &url);

// The main window, TForm1: the handlers of its controls, driving the window
// through its view. One object per window, made with the window and living as
// long; the view must outlive it. Every handler runs on the user-interface
// thread; the scan, the wipe and the update query handle events while they
// run, so handlers may run nested inside them.
class Form1Logic {
public:
    explicit Form1Logic(MainWindowView &view);
    Form1Logic(const Form1Logic &) = delete;
    Form1Logic &operator=(const Form1Logic &) = delete;

    // The text of a key in the current language, or the default.
    [[nodiscard]] std::string SetLanguageVar(std::string_view sKeyName, std::string_view sDefault) const;
    // Puts the window's translatable texts in place, then view.languageChanged().
    void SetLanguage();
    // Lists the language files, selects the stored language and applies it.
    void InitializeLanguage();
    // Loads the four check boxes from the store (done by FormCreate).
    void LoadSettings();
    // The automatic update check may run: its box is ticked and was read.
    [[nodiscard]] bool NotifyOnNewVersionWanted() const;

    // Event handlers.
    void FormCreate();
    void Timer1Timer();
    void Exit1Click();
    // The window is being closed, by Exit or any other way: a scan or a
    // Delete in progress is stopped as Exit stops it.
    void FormClose();
    void btnScanClick();
    void btnStopClick();
    void btnDeleteClick();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void cbxNotifyOnNewVersionClick();
    void cbLangChange();
    void Button1Click();
    void PopupMenu1Popup();
    void SelectAllItems1Click();
    void DeselectAllItems1Click();
    void Showfileinformation1Click();
    void Opencontainingfolder1Click();
    void Label2Click();
    void Visitourwebsite1Click();
    void Image2Click();
    void FollowusonFacebook1Click();
    void Checkforupdates1Click();
    // The SettingsRetry timer: tries again to read the store and to save
    // what the user changed meanwhile.
    void SettingsRetryTimer();

    // Walks the folder tree and appends a checked row for every file whose
    // name matches the mask (case ignored), a folder's own before those of
    // its sub-folders.
    void ScanFolder(const platform::NativePath &folder, const std::string &mask, bool recurse);

    // Puts a folder into the folder box. While the box's text stays as it
    // was put, Scan uses the folder's exact bytes.
    void showFolderInFolderBox(const platform::NativePath &folder);
    // The folder that Scan acts on: the one put into the folder box while its
    // text is unchanged, else the typed text without leading and trailing
    // characters of code 32 or less.
    [[nodiscard]] platform::NativePath folderInFolderBox() const;

private:
    void setDeleteRunning(bool running);
    void saveCheckBox(core::Setting setting);
    void showSettings();
    void showCaughtUp(const core::SettingsStore::CaughtUp &caughtUp);
    void showRegErrorLater(const core::RegError &error);
    void tellStoreBusy(const std::string &text, const platform::StoreBusy &busy);
    std::optional<int> focusedSelectedRow() const;

    MainWindowView &view_;
    core::SettingsStore settings_;
    bool settingsLoaded_ = false;
    bool toldStoreBusy_ = false;

    bool deleteRunning_ = false;
    // What the commands that could change the result list looked like when a
    // Delete run began.
    struct CommandStates {
        bool scanEnabled = false;
        bool deleteEnabled = false;
        bool listMenuEnabled = false;
    };
    CommandStates statesBeforeRun_;

    // The folder last put into the folder box, and the text read back for it.
    platform::NativePath folderBoxPath_;
    platform::NativePath folderBoxText_;
};

} // namespace app
