// The main window's controls as the window logic sees them: TForm1's Win32 controls behind app::MainWindowView.
#include "win32/Unit1View.h"

#include "platform/Sound.h"
#include "platform/WideText.h"
#include "win32/ControlIds.h"
#include "win32/GuardedCall.h"
#include "win32/MessageBoxes.h"
#include "win32/MessagePump.h"
#include "win32/Unit1.h"
#include "win32/WindowText.h"
#include "win32/uFrmUpdate2.h"

#include <commctrl.h>

#include <utility>

namespace {

// The Windows timer of each of the logic's timers.
UINT_PTR timerId(app::FormTimer timer)
{
    return timer == app::FormTimer::Timer1 ? IDT_Form1_Timer1 : IDT_Form1_SettingsRetry;
}

// The menu item of a command, in the main menu or the context menu.
struct MenuItemRef {
    HMENU menu = nullptr;
    UINT id = 0;
    bool byPosition = false;
};

// The identifier of each control the logic names that is a window of its own.
constexpr std::pair<app::FormControl, int> kControlIds[] = {
    {app::FormControl::Label1, IDC_Label1},       {app::FormControl::btnScan, IDC_btnScan},
    {app::FormControl::btnStop, IDC_btnStop},     {app::FormControl::btnDelete, IDC_btnDelete},
    {app::FormControl::CheckBox1, IDC_CheckBox1}, {app::FormControl::CheckBox2, IDC_CheckBox2},
    {app::FormControl::CheckBox3, IDC_CheckBox3}, {app::FormControl::cbxNotifyOnNewVersion, IDC_cbxNotifyOnNewVersion},
};

// The control window of a control the logic names; nullptr for the menus,
// their items and the tabs.
HWND controlOf(const TForm1 &form, app::FormControl control)
{
    for (const auto &[named, id] : kControlIds) {
        if (named == control)
            return form.Control(id);
    }
    return nullptr;
}

// The menu item of a menu command; the two top-level menus by position.
MenuItemRef menuItemFor(const TForm1 &form, app::FormControl control)
{
    using app::FormControl;
    HMENU bar = GetMenu(form.Handle());
    HMENU contextMenu = form.contextMenu();
    switch (control) {
    case FormControl::Menu1:
        return {bar, 0, true};
    case FormControl::Help1:
        return {bar, 1, true};
    case FormControl::Exit1:
        return {bar, IDM_Exit1};
    case FormControl::FollowusonFacebook1:
        return {bar, IDM_FollowusonFacebook1};
    case FormControl::Visitourwebsite1:
        return {bar, IDM_Visitourwebsite1};
    case FormControl::Checkforupdates1:
        return {bar, IDM_Checkforupdates1};
    case FormControl::SelectAllItems1:
        return {contextMenu, IDM_SelectAllItems1};
    case FormControl::DeselectAllItems1:
        return {contextMenu, IDM_DeselectAllItems1};
    case FormControl::Showfileinformation1:
        return {contextMenu, IDM_Showfileinformation1};
    case FormControl::Opencontainingfolder1:
        return {contextMenu, IDM_Opencontainingfolder1};
    default:
        return {};
    }
}

int tabIndex(app::FormControl control)
{
    switch (control) {
    case app::FormControl::TabSheet1:
        return 0;
    case app::FormControl::TabSheet2:
        return 1;
    case app::FormControl::TabSheet3:
        return 2;
    default:
        return -1;
    }
}

} // namespace

Form1View::Form1View(TForm1 &form)
    : form_(form)
    , desktop_(form.Handle())
{}

void Form1View::setEnabled(app::FormControl control, bool enabled)
{
    if (control == app::FormControl::PopupMenu1) {
        form_.setContextMenuEnabled(enabled);
        return;
    }
    if (HWND window = controlOf(form_, control)) {
        EnableWindow(window, enabled ? TRUE : FALSE);
        return;
    }
    const MenuItemRef item = menuItemFor(form_, control);
    if (item.menu == nullptr)
        return;
    EnableMenuItem(item.menu, item.id,
                   (item.byPosition ? MF_BYPOSITION : MF_BYCOMMAND) | (enabled ? MF_ENABLED : MF_GRAYED));
    if (item.menu == GetMenu(form_.Handle()))
        DrawMenuBar(form_.Handle());
}

bool Form1View::isEnabled(app::FormControl control) const
{
    if (control == app::FormControl::PopupMenu1)
        return form_.isContextMenuEnabled();
    if (HWND window = controlOf(form_, control))
        return IsWindowEnabled(window) != FALSE;
    const MenuItemRef item = menuItemFor(form_, control);
    if (item.menu == nullptr)
        return false;
    const UINT state = GetMenuState(item.menu, item.id, item.byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

void Form1View::setCaption(app::FormControl control, const std::string &text)
{
    const std::wstring wide = platform::win32::wideFromUtf8(text);
    const int tab = tabIndex(control);
    if (tab >= 0) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t *>(wide.c_str());
        SendMessageW(form_.Control(IDC_PageControl1), TCM_SETITEMW, static_cast<WPARAM>(tab),
                     reinterpret_cast<LPARAM>(&item));
        return;
    }
    if (HWND window = controlOf(form_, control)) {
        SetWindowTextW(window, wide.c_str());
        return;
    }
    const MenuItemRef item = menuItemFor(form_, control);
    if (item.menu == nullptr)
        return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t *>(wide.c_str());
    SetMenuItemInfoW(item.menu, item.id, item.byPosition ? TRUE : FALSE, &info);
    if (item.menu == GetMenu(form_.Handle()))
        DrawMenuBar(form_.Handle());
}

bool Form1View::isChecked(app::FormControl control) const
{
    HWND box = controlOf(form_, control);
    return box != nullptr && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Form1View::setChecked(app::FormControl control, bool checked)
{
    // BM_SETCHECK sends no BN_CLICKED, so no handler runs.
    if (HWND box = controlOf(form_, control))
        SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Form1View::showTab(app::FormControl tab)
{
    const int index = tabIndex(tab);
    if (index >= 0)
        form_.showPage(index);
}

void Form1View::setFolderBoxText(const platform::NativePath &text)
{
    SetWindowTextW(form_.Control(IDC_Edit1), platform::win32::wideFromUtf8(text).c_str());
}

platform::NativePath Form1View::folderBoxText() const
{
    return platform::win32::utf8FromWide(win32::windowText(form_.Control(IDC_Edit1)));
}

void Form1View::addLanguage(const core::LanguageFile &language)
{
    SendMessageW(form_.Control(IDC_cbLang), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(platform::win32::wideFromUtf8(language.name).c_str()));
    languageFiles_.push_back(language.fileName);
}

int Form1View::languageCount() const
{
    return static_cast<int>(SendMessageW(form_.Control(IDC_cbLang), CB_GETCOUNT, 0, 0));
}

std::string Form1View::languageText(int index) const
{
    HWND box = form_.Control(IDC_cbLang);
    const auto length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return platform::win32::utf8FromWide(text);
}

platform::NativePath Form1View::languageFileName(int index) const
{
    if (index < 0 || index >= static_cast<int>(languageFiles_.size()))
        return {};
    return languageFiles_[static_cast<std::size_t>(index)];
}

int Form1View::selectedLanguage() const
{
    const auto selected = SendMessageW(form_.Control(IDC_cbLang), CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void Form1View::selectLanguage(int index)
{
    SendMessageW(form_.Control(IDC_cbLang), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Form1View::appendRow(const platform::ListedFile &file, std::uint64_t size, const std::string &status, bool checked)
{
    form_.resultList().append(file, size, status, checked);
}

void Form1View::clearRows()
{
    form_.resultList().clear();
}

void Form1View::publishPendingRows()
{
    form_.resultList().publishRows();
}

int Form1View::rowCount() const
{
    return form_.resultList().count();
}

bool Form1View::isRowChecked(int row) const
{
    return form_.resultList().isChecked(row);
}

void Form1View::setRowChecked(int row, bool checked)
{
    form_.resultList().setChecked(row, checked);
}

void Form1View::setAllRowsChecked(bool checked)
{
    form_.resultList().setChecked(-1, checked);
}

platform::ListedFile Form1View::listedFile(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return form_.resultList().listedFile(row);
}

void Form1View::setRowStatus(int row, const std::string &status)
{
    form_.resultList().setStatus(row, status);
}

void Form1View::setColumnCaption(app::ListColumn column, const std::string &caption)
{
    form_.resultList().setColumnCaption(static_cast<int>(column), caption);
}

std::optional<int> Form1View::selectedRow() const
{
    const auto row =
        SendMessageW(form_.Control(IDC_ListView1), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    return row < 0 ? std::nullopt : std::optional<int>(static_cast<int>(row));
}

std::optional<int> Form1View::focusedRow() const
{
    const auto row = SendMessageW(form_.Control(IDC_ListView1), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    return row < 0 ? std::nullopt : std::optional<int>(static_cast<int>(row));
}

bool Form1View::isRowSelected(int row) const
{
    return (SendMessageW(form_.Control(IDC_ListView1), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

void Form1View::showMessageBox(const std::string &text, const std::string &caption, app::MessageIcon icon)
{
    win32::showMessageBox(text, caption, icon);
}

void Form1View::raiseRegError(const core::RegError &error)
{
    // A stored setting's error goes to the default error handling.
    HandleApplicationError(error.message());
}

void Form1View::runLater(std::function<void()> call)
{
    form_.runLater(std::move(call));
}

void Form1View::playSound(const platform::NativePath &file)
{
    platform::playWaveFileSync(file);
}

std::unique_ptr<app::FrequentEventPump> Form1View::frequentPump(app::InputDelay delay)
{
    return std::make_unique<win32::FrequentPump>(delay == app::InputDelay::None ? std::chrono::microseconds(0)
                                                                                : std::chrono::milliseconds(1));
}

void Form1View::pumpMessages()
{
    win32::pumpWaitingMessages();
}

void Form1View::startTimer(app::FormTimer timer, std::chrono::milliseconds interval)
{
    SetTimer(form_.Handle(), timerId(timer), static_cast<UINT>(interval.count()), nullptr);
}

void Form1View::stopTimer(app::FormTimer timer)
{
    KillTimer(form_.Handle(), timerId(timer));
}

void Form1View::closeWindow()
{
    form_.close();
}

void Form1View::languageChanged()
{
    if (TFrmUpdate2 *dialog = form_.updateDialog())
        dialog->logic().SetLanguage();
}

void Form1View::newVersionFound(const std::string &version)
{
    if (TFrmUpdate2 *dialog = form_.updateDialog())
        dialog->logic().OfferDownload(version);
}
