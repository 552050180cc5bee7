// What the window logic asks of a front end: the two windows' controls, result rows, message boxes, desktop, pump,
// timers.
#pragma once

#include "app/Form1Geometry.h"
#include "core/LanguageList.h"
#include "core/uRegistryFunctions.h"
#include "platform/FileIdentity.h"
#include "platform/Paths.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The window logic (app/Form1Logic.h, app/FrmUpdate2Logic.h) is written once
// and drives each toolkit's windows through these interfaces. A front end
// implements them over its controls and forwards every event to the handler
// of the same name on the logic. Texts are UTF-8; paths are native bytes.
namespace app {

// The controls of the main window that the logic reads or changes, by the
// names they have in the window's description.
enum class FormControl {
    Label1,
    TabSheet1,
    TabSheet2,
    TabSheet3,
    btnScan,
    btnStop,
    btnDelete,
    CheckBox1,
    CheckBox2,
    CheckBox3,
    cbxNotifyOnNewVersion,
    Menu1,
    Exit1,
    Help1,
    FollowusonFacebook1,
    Visitourwebsite1,
    Checkforupdates1,
    PopupMenu1, // the result list's context menu: disabled, it does not open
    SelectAllItems1,
    DeselectAllItems1,
    Showfileinformation1,
    Opencontainingfolder1,
};

// The main window's timers. Timer1 (1 ms) runs from the window's creation
// and calls Timer1Timer; SettingsRetry calls SettingsRetryTimer.
enum class FormTimer { Timer1, SettingsRetry };

enum class MessageIcon { Warning, Information };

// How long input (a click, a key, an event posted from another thread) may
// wait for a frequent pump's caller. The wipe asks for none: every event that
// became ready during a block is handled before the next. The scan calls its
// pump before every directory entry, hundreds of thousands of times a second
// on a warm disk, where a look for input at every call would cost more than
// the walk itself; it lets input wait up to a millisecond, which no user can
// tell from none. Timers and the program's own repaints are handled at the
// next call either way, where the event loop tells them from input (Qt); on
// Windows one look at the queue tells of all three, and all wait as input
// does.
enum class InputDelay { None, UpToAMillisecond };

// An event pump for a loop that pumps thousands of times a second (the scan
// before every directory entry, the wipe before every block): each call
// handles every waiting event (input within the delay asked for), and may
// learn the event loop's sources to make the calls with nothing waiting cheap.
class FrequentEventPump {
public:
    virtual ~FrequentEventPump() = default;
    // Handles every event that is waiting, then returns.
    virtual void pump() = 0;
    // The caller touched the event loop itself (a row appended may start a
    // repaint timer): the next call is a full round.
    virtual void forget() = 0;
};

// The desktop's small jobs. Failures are quiet: a result, no message.
class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // The folder picker (folders only) with the given title. The chosen
    // folder's exact bytes, no trailing '/' unless it is the root; nothing
    // when the user cancelled or the choice is no local folder.
    virtual std::optional<platform::NativePath> pickFolder(const std::string &title) = 0;
    // The file manager's properties window for an item; true when accepted.
    virtual bool showItemProperties(const platform::NativePath &path) = 0;
    // Opens a folder in the file manager.
    virtual void openFolder(const platform::NativePath &folder) = 0;
    // Opens a web address in the user's browser.
    virtual void openAddress(const std::string &url) = 0;
};

// The main window, TForm1.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    // Controls. Setting a check box from here does not run its handler.
    virtual void setEnabled(FormControl control, bool enabled) = 0;
    [[nodiscard]] virtual bool isEnabled(FormControl control) const = 0;
    virtual void setCaption(FormControl control, const std::string &text) = 0;
    [[nodiscard]] virtual bool isChecked(FormControl control) const = 0;
    virtual void setChecked(FormControl control, bool checked) = 0;
    // Makes the tab (TabSheet1, 2 or 3) the active one.
    virtual void showTab(FormControl tab) = 0;

    // The folder box (Edit1). The text is shown as UTF-8 (invalid bytes may
    // show as replacement marks); folderBoxText gives what the box holds now,
    // in the same form, so a text read right after it was put is the text to
    // compare with later.
    virtual void setFolderBoxText(const platform::NativePath &text) = 0;
    [[nodiscard]] virtual platform::NativePath folderBoxText() const = 0;

    // The language list (cbLang). An entry shows the language's name and
    // keeps its file name; the text of an entry is the name as shown (UTF-8).
    virtual void addLanguage(const core::LanguageFile &language) = 0;
    [[nodiscard]] virtual int languageCount() const = 0;
    [[nodiscard]] virtual std::string languageText(int index) const = 0;
    [[nodiscard]] virtual platform::NativePath languageFileName(int index) const = 0;
    // The selected entry, or -1 when none is.
    [[nodiscard]] virtual int selectedLanguage() const = 0;
    virtual void selectLanguage(int index) = 0;

    // The result list (ListView1). Rows appended during a scan may reach the
    // screen later; publishPendingRows shows them now. The row calls always
    // see every appended row.
    virtual void appendRow(const platform::ListedFile &file, std::uint64_t size, const std::string &status,
                           bool checked) = 0;
    virtual void clearRows() = 0;
    virtual void publishPendingRows() = 0;
    [[nodiscard]] virtual int rowCount() const = 0;
    [[nodiscard]] virtual bool isRowChecked(int row) const = 0;
    virtual void setRowChecked(int row, bool checked) = 0;
    virtual void setAllRowsChecked(bool checked) = 0;
    [[nodiscard]] virtual platform::ListedFile listedFile(int row) const = 0;
    virtual void setRowStatus(int row, const std::string &status) = 0;
    virtual void setColumnCaption(ListColumn column, const std::string &caption) = 0;
    // The selected row (one at most), and the row that holds the focus.
    [[nodiscard]] virtual std::optional<int> selectedRow() const = 0;
    [[nodiscard]] virtual std::optional<int> focusedRow() const = 0;
    [[nodiscard]] virtual bool isRowSelected(int row) const = 0;

    // A message box with an OK button, no owner window, above other windows;
    // returns when it has been closed (events are handled meanwhile).
    virtual void showMessageBox(const std::string &text, const std::string &caption, MessageIcon icon) = 0;
    // Hands a stored value's error to the program's default error handling.
    // The logic ends the handler that met it right after this call.
    virtual void raiseRegError(const core::RegError &error) = 0;
    // Runs the call once the event loop runs (after the handler in hand, and
    // after the window's creation).
    virtual void runLater(std::function<void()> call) = 0;

    virtual DesktopShell &desktop() = 0;
    // Plays a WAV file to its end; silence when it cannot.
    virtual void playSound(const platform::NativePath &file) = 0;
    virtual std::unique_ptr<FrequentEventPump> frequentPump(InputDelay delay) = 0;
    // Handles every waiting event once.
    virtual void pumpMessages() = 0;
    virtual void startTimer(FormTimer timer, std::chrono::milliseconds interval) = 0;
    virtual void stopTimer(FormTimer timer) = 0;

    // Closes the window; the program ends once the running handler returns.
    virtual void closeWindow() = 0;
    // The main window's texts changed: the update dialog puts its own in place
    // (FrmUpdate2Logic::SetLanguage).
    virtual void languageChanged() = 0;
    // Check for updates found a published version: the update dialog offers
    // it (FrmUpdate2Logic::OfferDownload).
    virtual void newVersionFound(const std::string &version) = 0;
};

// The controls of the update dialog that the logic changes.
enum class DialogControl { Label2, Label3, Label4, btnYes, btnNo };

// The update dialog, TFrmUpdate2. Its Timer1 (6000 ms) runs from the
// dialog's creation and calls Timer1Timer.
class UpdateDialogView {
public:
    virtual ~UpdateDialogView() = default;
    virtual void setCaption(DialogControl control, const std::string &text) = 0;
    virtual void stopTimer() = 0;
    [[nodiscard]] virtual bool isShowing() const = 0;
    // Shows the dialog modally, centred over the main window; returns when
    // it has been closed.
    virtual void showModal() = 0;
    virtual void close() = 0;
    virtual void raiseRegError(const core::RegError &error) = 0;
    virtual DesktopShell &desktop() = 0;
    virtual void pumpMessages() = 0;
};

} // namespace app
