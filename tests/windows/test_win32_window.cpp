// The Windows main window driven by its controls' messages: start-up, scan, stop, delete, missing folder, language,
// settings kept across a restart, the update checks, the list's rows and check boxes, the sound, names, a change of
// dpi.
#include "app/Form1Logic.h"
#include "win32/ControlIds.h"
#include "win32/Desktop.h"
#include "win32/MessageBoxes.h"
#include "win32/MessagePump.h"
#include "win32/ResultRows.h"
#include "win32/Unit1.h"
#include "win32/WindowText.h"
#include "win32/uFrmUpdate2.h"

#include "platform/Paths.h"
#include "platform/Sound.h"
#include "platform/WideText.h"
#include "support/WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A message box the window showed, as MessageBoxW would have got it.
struct CaughtBox {
    std::wstring text;
    std::wstring caption;
    UINT flags = 0;
};

// A shell call the window made, as ShellExecute would have got it.
struct ShellCall {
    std::wstring verb;
    std::wstring target;
};

using platform::win32::utf8FromWide;
using win32::windowText;

// Removes a tree whose files may be read-only, hidden or system.
void removeTree(const fs::path &root)
{
    std::error_code ignored;
    for (const auto &entry : fs::recursive_directory_iterator(root, ignored))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(root, ignored);
}

// Handles the thread's messages until the condition holds; false if it does
// not within a generous bound (a window that never gets there).
template <typename Condition> bool pumpUntil(Condition condition)
{
    for (int round = 0; round < 2000; ++round) {
        win32::pumpWaitingMessages();
        if (condition())
            return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return condition();
}

void writeFile(const fs::path &path, const std::string &content = "thumbnail cache")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

constexpr const wchar_t *sRegKey = L"Software\\Norvasel\\Kestrune";

// The main window and the update dialog as the program makes them, in a
// program folder of the test's own (with the program's language files), and
// with the settings key cleared first. HKEY_CURRENT_USER is a private key of
// this test while it runs, so the settings it writes reach neither the user
// running the tests nor another test.
class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registry_.valid());
        RegDeleteTreeW(HKEY_CURRENT_USER, sRegKey);
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root_ = fs::path(temp) /
                (L"kestrune-window-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter_));
        removeTree(root_); // left by a run that was killed
        fs::create_directories(root_ / L"program" / L"Langs");
        for (const auto &entry : fs::directory_iterator(fs::path(KESTRUNE_SOURCE_DIR) / "Langs"))
            fs::copy_file(entry.path(), root_ / L"program" / L"Langs" / entry.path().filename());
        platform::overrideExecutablePathForTesting(utf8FromWide((root_ / L"program" / L"kestrune.exe").wstring()));

        win32::catchMessageBoxesForTesting([this](const std::wstring &text, const std::wstring &caption, UINT flags) {
            boxes_.push_back({text, caption, flags});
        });
        win32::observeShellCallsForTesting([this](const std::wstring &verb, const std::wstring &target) {
            shellCalls_.push_back({verb, target});
            return verb == L"pick" ? pickedFolder_ : std::wstring();
        });
        openWindow();
    }

    void TearDown() override
    {
        closeWindow();
        win32::catchMessageBoxesForTesting({});
        win32::observeShellCallsForTesting({});
        platform::overrideExecutablePathForTesting({});
        removeTree(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, sRegKey);
    }

    // Makes the two windows as the program does at its start.
    void openWindow()
    {
        form_ = std::make_unique<TForm1>(GetModuleHandleW(nullptr));
        ASSERT_NE(form_->Handle(), nullptr) << GetLastError();
        dialog_ = std::make_unique<TFrmUpdate2>(GetModuleHandleW(nullptr), form_->Handle());
        form_->setUpdateDialog(dialog_.get());
        ShowWindow(form_->Handle(), SW_SHOW);
        // Timer1's first tick lists the languages and applies the stored one.
        ASSERT_TRUE(pumpUntil([this] { return comboCount() > 0; }));
    }

    // Destroys both windows, as the program's end does.
    void closeWindow()
    {
        dialog_.reset();
        form_.reset();
        // A WM_QUIT the window posted on closing is not for the next window.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    HWND control(int id) const { return form_->Control(id); }
    HWND list() const { return control(IDC_ListView1); }
    int comboCount() const { return static_cast<int>(SendMessageW(control(IDC_cbLang), CB_GETCOUNT, 0, 0)); }

    void click(int id) { SendMessageW(control(id), BM_CLICK, 0, 0); }
    // A mouse click in the middle of a tab, which the tab control turns into
    // the same selection and notifications as the user's.
    void clickTab(int index)
    {
        HWND tabs = control(IDC_PageControl1);
        RECT rect{};
        ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)));
        const LPARAM where = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, where);
        SendMessageW(tabs, WM_LBUTTONUP, 0, where);
        ASSERT_TRUE(IsWindowVisible(form_->Page(index))) << index;
    }
    // Picks a language in cbLang as the user does: the selection, then the
    // notification the box sends.
    void pickLanguage(const std::wstring &language)
    {
        HWND box = control(IDC_cbLang);
        int index = -1;
        for (int entry = 0; entry < comboCount(); ++entry) {
            wchar_t name[64] = {};
            SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(name));
            if (name == language)
                index = entry;
        }
        ASSERT_GE(index, 0) << utf8FromWide(language);
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(IDC_cbLang, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    }
    void command(int id) { SendMessageW(form_->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    void typeFolder(const fs::path &folder)
    {
        SendMessageW(control(IDC_Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.wstring().c_str()));
    }

    int rowCount() const { return static_cast<int>(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0)); }
    std::wstring cell(int row, int column) const
    {
        wchar_t text[1024] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 1024;
        SendMessageW(list(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return text;
    }
    bool rowChecked(int row) const
    {
        const auto state = SendMessageW(list(), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK);
        return ((static_cast<UINT>(state) & LVIS_STATEIMAGEMASK) >> 12) == 2;
    }
    void setRowState(int row, UINT state, UINT mask)
    {
        LVITEMW item{};
        item.state = state;
        item.stateMask = mask;
        SendMessageW(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    std::wstring columnCaption(int column) const
    {
        wchar_t text[256] = {};
        LVCOLUMNW info{};
        info.mask = LVCF_TEXT;
        info.pszText = text;
        info.cchTextMax = 256;
        SendMessageW(list(), LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
        return text;
    }
    std::wstring tabCaption(int index) const
    {
        wchar_t text[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(control(IDC_PageControl1), TCM_GETITEMW, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item));
        return text;
    }
    std::wstring menuCaption(UINT id, bool byPosition = false) const
    {
        wchar_t text[256] = {};
        GetMenuStringW(GetMenu(form_->Handle()), id, text, 256, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
        return text;
    }
    bool enabled(int id) const { return IsWindowEnabled(control(id)) != FALSE; }
    bool checked(int id) const { return SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

    // A tree with a Thumbs.db in the folder itself and in a plain sub-folder,
    // one that is itself hidden, system and read-only, and one each in a
    // hidden and a system folder, which a scan does not enter.
    void makeTree()
    {
        scanned_ = root_ / L"scan";
        writeFile(scanned_ / L"Thumbs.db");
        writeFile(scanned_ / L"plain" / L"Thumbs.db");
        writeFile(scanned_ / L"plain" / L"keep.txt");
        writeFile(scanned_ / L"flagged" / L"thumbs.db");
        SetFileAttributesW((scanned_ / L"flagged" / L"thumbs.db").c_str(),
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
        writeFile(scanned_ / L"hidden" / L"Thumbs.db");
        SetFileAttributesW((scanned_ / L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
        writeFile(scanned_ / L"system" / L"Thumbs.db");
        SetFileAttributesW((scanned_ / L"system").c_str(), FILE_ATTRIBUTE_SYSTEM);
    }

    std::vector<std::wstring> listedPaths() const
    {
        std::vector<std::wstring> paths;
        for (int row = 0; row < rowCount(); ++row)
            paths.push_back(cell(row, 0));
        return paths;
    }

    static inline int counter_ = 0;
    // First, so that it is made before the window and ended after it.
    const wintest::PrivateRegistryRoot registry_;
    fs::path root_;
    fs::path scanned_;
    std::vector<CaughtBox> boxes_;
    std::vector<ShellCall> shellCalls_;
    std::wstring pickedFolder_; // the folder picker's answer; empty: cancelled
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TFrmUpdate2> dialog_;
};

TEST_F(Win32WindowTest, StartsOnTheScannerTabWithTheProgramsDriveAndCommandsAtRest)
{
    EXPECT_EQ(SendMessageW(control(IDC_PageControl1), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(form_->Page(0)));
    EXPECT_FALSE(IsWindowVisible(form_->Page(2)));
    EXPECT_EQ(windowText(control(IDC_Edit1)), root_.root_path().wstring());
    EXPECT_TRUE(enabled(IDC_btnScan));
    EXPECT_FALSE(enabled(IDC_btnStop));
    EXPECT_FALSE(enabled(IDC_btnDelete));
    EXPECT_FALSE(checked(IDC_CheckBox1));
    EXPECT_FALSE(checked(IDC_CheckBox2));
    EXPECT_FALSE(checked(IDC_CheckBox3));
    EXPECT_TRUE(checked(IDC_cbxNotifyOnNewVersion));
    // English is chosen when nothing is stored.
    wchar_t language[64] = {};
    GetWindowTextW(control(IDC_cbLang), language, 64);
    EXPECT_STREQ(language, L"English");
}

TEST_F(Win32WindowTest, HasAFixedClientAreaAndItsControlsAtTheirPlaces)
{
    EXPECT_EQ(windowText(form_->Handle()), L"Kestrune v1.2");
    RECT client;
    GetClientRect(form_->Handle(), &client);
    EXPECT_EQ(client.right, 769);
    EXPECT_EQ(client.bottom, 473);
    const auto style = GetWindowLongPtrW(form_->Handle(), GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);

    for (const win32::ControlPlace &place : win32::Form1Places()) {
        HWND parent = place.page < 0 ? form_->Handle() : form_->Page(place.page);
        RECT rect;
        GetWindowRect(control(place.id), &rect);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&rect), 2);
        const int height =
            place.id == IDC_cbLang ? rect.bottom - rect.top : place.height; // a closed list's height is the system's
        EXPECT_EQ(rect.left, place.left) << place.id;
        EXPECT_EQ(rect.top, place.top) << place.id;
        if (place.id == IDC_Label2)
            EXPECT_GE(rect.right - rect.left, place.width); // as wide as the host's name, at least
        else
            EXPECT_EQ(rect.right - rect.left, place.width) << place.id;
        EXPECT_EQ(rect.bottom - rect.top, height) << place.id;
    }
    const auto extended = SendMessageW(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    EXPECT_NE(extended & LVS_EX_CHECKBOXES, 0);
    EXPECT_NE(extended & LVS_EX_FULLROWSELECT, 0);
    EXPECT_EQ(SendMessageW(list(), LVM_GETCOLUMNWIDTH, 0, 0), 453);
    EXPECT_EQ(SendMessageW(list(), LVM_GETCOLUMNWIDTH, 1, 0), 110);
    EXPECT_EQ(SendMessageW(list(), LVM_GETCOLUMNWIDTH, 2, 0), 130);
}

// The two ways Delete removes a file: plainly, or by the wipe when the user
// has ticked "Permanently delete files" on the Settings tab.
enum class DeleteWay { Plain, Wipe };

void PrintTo(DeleteWay way, std::ostream *out)
{
    *out << (way == DeleteWay::Plain ? "plain delete" : "wipe");
}

class Win32WindowDeleteTest : public Win32WindowTest, public ::testing::WithParamInterface<DeleteWay> {};

// The names the wipe gives a file on its way out, which must not outlive it.
bool isWipeName(const std::wstring &name)
{
    return name.size() > 8 && name.starts_with(L"$TMP") && name.ends_with(L".tmp");
}

TEST_P(Win32WindowDeleteTest, ScanListsTheFilesOutsideHiddenAndSystemFoldersAndDeleteRemovesTheTickedOnes)
{
    if (GetParam() == DeleteWay::Wipe) {
        clickTab(1);
        click(IDC_CheckBox1);
        ASSERT_TRUE(checked(IDC_CheckBox1));
        clickTab(0);
    }
    makeTree();
    typeFolder(scanned_);
    click(IDC_btnScan);

    const std::vector<std::wstring> expected = {(scanned_ / L"Thumbs.db").wstring(),
                                                (scanned_ / L"flagged" / L"thumbs.db").wstring(),
                                                (scanned_ / L"plain" / L"Thumbs.db").wstring()};
    std::vector<std::wstring> found = listedPaths();
    std::sort(found.begin() + 1, found.end()); // sub-folders come in the order the folder gives them
    ASSERT_EQ(found, expected);
    EXPECT_EQ(columnCaption(0), L"File (3)");
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(rowChecked(row)) << row;
        EXPECT_EQ(cell(row, 2), L"Ready...") << row;
    }
    EXPECT_TRUE(enabled(IDC_btnScan));
    EXPECT_FALSE(enabled(IDC_btnStop));
    EXPECT_TRUE(enabled(IDC_btnDelete));

    // Untick the plain folder's file; Delete removes the other two.
    int kept = -1;
    for (int row = 0; row < 3; ++row) {
        if (cell(row, 0) == (scanned_ / L"plain" / L"Thumbs.db").wstring())
            kept = row;
    }
    setRowState(kept, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    EXPECT_FALSE(rowChecked(kept));
    click(IDC_btnDelete);

    for (int row = 0; row < 3; ++row) {
        const fs::path file = cell(row, 0);
        if (row == kept) {
            EXPECT_EQ(cell(row, 2), L"Ready...");
            EXPECT_EQ(wintest::readFile(utf8FromWide(file.wstring())), "thumbnail cache");
        } else {
            EXPECT_EQ(cell(row, 2), L"Deleted!") << row;
            EXPECT_FALSE(fs::exists(file)) << row;
        }
    }
    EXPECT_EQ(rowCount(), 3);
    EXPECT_TRUE(fs::exists(scanned_ / L"hidden" / L"Thumbs.db"));
    EXPECT_TRUE(fs::exists(scanned_ / L"system" / L"Thumbs.db"));
    EXPECT_TRUE(fs::exists(scanned_ / L"plain" / L"keep.txt"));
    for (const auto &entry : fs::recursive_directory_iterator(scanned_))
        EXPECT_FALSE(isWipeName(entry.path().filename().wstring())) << utf8FromWide(entry.path().wstring());
}

INSTANTIATE_TEST_SUITE_P(BothWays, Win32WindowDeleteTest, ::testing::Values(DeleteWay::Plain, DeleteWay::Wipe),
                         [](const ::testing::TestParamInfo<DeleteWay> &row) {
                             return row.param == DeleteWay::Plain ? "Plain" : "Wipe";
                         });

TEST_F(Win32WindowTest, AMissingFolderIsReportedInAnOwnerlessTopmostWarningAndChangesNothing)
{
    makeTree();
    typeFolder(scanned_);
    click(IDC_btnScan);
    ASSERT_EQ(rowCount(), 3);

    typeFolder(root_ / L"no such folder");
    click(IDC_btnScan);

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"The directory to scan does not exist!");
    EXPECT_EQ(boxes_[0].caption, L"Kestrune");
    EXPECT_EQ(boxes_[0].flags, static_cast<UINT>(MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST));
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(columnCaption(0), L"File (3)");
    EXPECT_TRUE(enabled(IDC_btnDelete));
}

TEST_F(Win32WindowTest, AStopClickDuringAScanEndsItAtOnceAndTheNextScanListsEverything)
{
    makeTree();
    typeFolder(scanned_);
    // The click waits in the thread's queue, as a user's click during a scan
    // does, until the scan's pump handles it before the first file.
    PostMessageW(control(IDC_btnStop), BM_CLICK, 0, 0);
    click(IDC_btnScan);
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(columnCaption(0), L"File (0)");
    EXPECT_TRUE(enabled(IDC_btnScan));
    EXPECT_FALSE(enabled(IDC_btnStop));
    EXPECT_FALSE(enabled(IDC_btnDelete));
    EXPECT_NE(bStop, 0);

    click(IDC_btnScan);
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(columnCaption(0), L"File (3)");
}

TEST_F(Win32WindowTest, PickingALanguageChangesEveryCaptionButTheWindows)
{
    EXPECT_EQ(windowText(control(IDC_btnScan)), L"Scan");

    pickLanguage(L"Deutsch");

    EXPECT_EQ(windowText(control(IDC_btnScan)), L"Suchen");
    EXPECT_NE(tabCaption(0).find(L"Suche"), std::wstring::npos);
    EXPECT_EQ(menuCaption(0, true), L"Menü");
    EXPECT_EQ(columnCaption(0), L"Datei");
    EXPECT_EQ(windowText(form_->Handle()), L"Kestrune v1.2");
}

// Settings the user makes before closing the program: the four check boxes
// of the Settings tab and a language.
struct KeptSettings {
    const char *name;
    bool CheckBox1;
    bool CheckBox2;
    bool CheckBox3;
    bool cbxNotifyOnNewVersion;
    const wchar_t *language;
};

void PrintTo(const KeptSettings &row, std::ostream *out)
{
    *out << row.name;
}

class Win32WindowSettingsTest : public Win32WindowTest, public ::testing::WithParamInterface<KeptSettings> {
protected:
    // A value of the settings key as it is stored.
    struct Stored {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    static Stored stored(const wchar_t *name)
    {
        Stored value;
        DWORD size = 1024;
        value.data.resize(size);
        const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, sRegKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                                            value.data.data(), &size);
        EXPECT_EQ(status, ERROR_SUCCESS) << utf8FromWide(name);
        value.data.resize(status == ERROR_SUCCESS ? size : 0);
        return value;
    }
    static void expectStoredBool(const wchar_t *name, bool expected)
    {
        const Stored value = stored(name);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD)) << utf8FromWide(name);
        ASSERT_EQ(value.data.size(), sizeof(DWORD)) << utf8FromWide(name);
        DWORD number = 0;
        std::copy(value.data.begin(), value.data.end(), reinterpret_cast<BYTE *>(&number));
        EXPECT_EQ(number, expected ? 1u : 0u) << utf8FromWide(name);
    }
    static void expectStoredText(const wchar_t *name, const std::wstring &expected)
    {
        const Stored value = stored(name);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << utf8FromWide(name);
        const std::wstring text(reinterpret_cast<const wchar_t *>(value.data.data()),
                                value.data.size() / sizeof(wchar_t));
        EXPECT_EQ(text, expected + L'\0') << utf8FromWide(name);
    }
};

TEST_P(Win32WindowSettingsTest, TheSettingsTabsBoxesAndTheLanguageAreKeptInTheRegistryAcrossARestart)
{
    const KeptSettings &wanted = GetParam();
    const struct {
        int id;
        const wchar_t *name;
        bool initial;
        bool wanted;
    } boxes[] = {{IDC_CheckBox1, L"CheckBox1", false, wanted.CheckBox1},
                 {IDC_CheckBox2, L"CheckBox2", false, wanted.CheckBox2},
                 {IDC_CheckBox3, L"CheckBox3", false, wanted.CheckBox3},
                 {IDC_cbxNotifyOnNewVersion, L"cbxNotifyOnNewVersion", true, wanted.cbxNotifyOnNewVersion}};

    // A box meant to keep its initial state is clicked twice, so that its
    // value is stored as well and a restart has to read it back.
    clickTab(1);
    for (const auto &box : boxes) {
        ASSERT_EQ(checked(box.id), box.initial) << utf8FromWide(box.name);
        click(box.id);
        if (box.wanted == box.initial)
            click(box.id);
        ASSERT_EQ(checked(box.id), box.wanted) << utf8FromWide(box.name);
    }
    clickTab(2);
    pickLanguage(wanted.language);
    const std::wstring scanCaption = windowText(control(IDC_btnScan));
    ASSERT_NE(scanCaption, L"Scan"); // the language is applied, not only chosen

    closeWindow();
    openWindow();

    for (const auto &box : boxes) {
        EXPECT_EQ(checked(box.id), box.wanted) << utf8FromWide(box.name);
        expectStoredBool(box.name, box.wanted);
    }
    EXPECT_EQ(windowText(control(IDC_cbLang)), wanted.language);
    EXPECT_EQ(windowText(control(IDC_btnScan)), scanCaption);
    expectStoredText(L"cbLang", wanted.language);
}

// Between them the rows give every pair of boxes different states, so a
// value saved or loaded under another box's name shows.
INSTANTIATE_TEST_SUITE_P(
    Rows, Win32WindowSettingsTest,
    ::testing::Values(KeptSettings{"FirstTwoTickedNotifyUnticked", true, true, false, false, L"Deutsch"},
                      KeptSettings{"FirstAndThirdTickedNotifyUnticked", true, false, true, false, L"Русский"},
                      KeptSettings{"AllAtTheirInitialStates", false, false, false, true, L"Español"},
                      KeptSettings{"AllAwayFromTheirInitialStates", true, true, true, false, L"Français"}),
    [](const ::testing::TestParamInfo<KeptSettings> &row) { return std::string(row.param.name); });

TEST_F(Win32WindowTest, TheListMenuHandsTheFocusedRowsFileAndFolderToTheShell)
{
    makeTree();
    typeFolder(scanned_);
    click(IDC_btnScan);
    ASSERT_EQ(cell(0, 0), (scanned_ / L"Thumbs.db").wstring());

    // Nothing selected: neither command calls the shell.
    command(IDM_Showfileinformation1);
    command(IDM_Opencontainingfolder1);
    EXPECT_TRUE(shellCalls_.empty());

    setRowState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    command(IDM_Showfileinformation1);
    command(IDM_Opencontainingfolder1);
    ASSERT_EQ(shellCalls_.size(), 2u);
    EXPECT_EQ(shellCalls_[0].verb, L"properties");
    EXPECT_EQ(shellCalls_[0].target, (scanned_ / L"Thumbs.db").wstring());
    EXPECT_EQ(shellCalls_[1].verb, L"open");
    EXPECT_EQ(shellCalls_[1].target, scanned_.wstring() + L"\\");

    setRowState(1, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    command(IDM_SelectAllItems1);
    EXPECT_TRUE(rowChecked(1));
    command(IDM_DeselectAllItems1);
    for (int row = 0; row < rowCount(); ++row)
        EXPECT_FALSE(rowChecked(row)) << row;
}

TEST_F(Win32WindowTest, TheFolderPickersChoiceGoesIntoTheFolderBoxAndCancellingKeepsIt)
{
    typeFolder(root_);
    click(IDC_Button1);
    ASSERT_EQ(shellCalls_.size(), 1u);
    EXPECT_EQ(shellCalls_[0].verb, L"pick");
    EXPECT_EQ(shellCalls_[0].target, L"Select a folder");
    EXPECT_EQ(windowText(control(IDC_Edit1)), root_.wstring());

    makeTree();
    pickedFolder_ = (scanned_ / L"plain").wstring();
    click(IDC_Button1);
    EXPECT_EQ(windowText(control(IDC_Edit1)), pickedFolder_);
    click(IDC_btnScan);
    EXPECT_EQ(listedPaths(), std::vector<std::wstring>{(scanned_ / L"plain" / L"Thumbs.db").wstring()});
}

TEST_F(Win32WindowTest, ClosingTheWindowStopsAsExitDoesAndEndsTheLoop)
{
    bStop = 0;
    SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
    EXPECT_NE(bStop, 0);
    EXPECT_FALSE(IsWindowVisible(form_->Handle()));
    MSG message;
    EXPECT_TRUE(
        pumpUntil([&message] { return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE; }));
}

// --- scans after a stop and after a Delete ---------------------------------------

TEST_F(Win32WindowTest, AScanFolderCallWithTheStopFlagSetAddsNoRow)
{
    makeTree();
    bStop = -1;
    form_->logic().ScanFolder(utf8FromWide(scanned_.wstring()), "thumbs.db", true);
    EXPECT_EQ(rowCount(), 0);
    bStop = 0;
}

TEST_F(Win32WindowTest, ASecondScanEmptiesTheListOfTheStatusesADeleteWrote)
{
    makeTree();
    typeFolder(scanned_);
    click(IDC_btnScan);
    setRowState(1, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    click(IDC_btnDelete);
    ASSERT_EQ(cell(0, 2), L"Deleted!");

    click(IDC_btnScan);

    ASSERT_EQ(rowCount(), 1); // the file left unticked
    EXPECT_EQ(cell(0, 2), L"Ready...");
    EXPECT_TRUE(rowChecked(0));
    EXPECT_EQ(columnCaption(0), L"File (1)");
}

// --- a scan stopped after some rows, and a Delete after it -----------------------

// Stop is clicked as a user clicks it during a scan: the click waits in the
// queue from the moment the list shows its first rows, and the scan's pump
// hears it at its next look.
class Win32WindowStoppedScanTest : public Win32WindowTest, public ::testing::WithParamInterface<DeleteWay> {
protected:
    static constexpr int kFolders = 300;

    void makeWideTree()
    {
        scanned_ = root_ / L"wide";
        for (int folder = 0; folder < kFolders; ++folder)
            writeFile(scanned_ / (L"folder" + std::to_wstring(folder)) / L"thumbs.db");
    }

    // Scans the folder box's folder with a Stop click posted once the list
    // is first told of rows.
    void scanAndStopAfterTheFirstRows()
    {
        SetWindowSubclass(list(), PostStopOnFirstRows, 1, reinterpret_cast<DWORD_PTR>(control(IDC_btnStop)));
        click(IDC_btnScan);
        RemoveWindowSubclass(list(), PostStopOnFirstRows, 1);
    }

    static LRESULT CALLBACK PostStopOnFirstRows(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                                DWORD_PTR stop)
    {
        if (message == LVM_SETITEMCOUNT && wParam > 0) {
            PostMessageW(reinterpret_cast<HWND>(stop), BM_CLICK, 0, 0);
            RemoveWindowSubclass(list, PostStopOnFirstRows, id);
        }
        return DefSubclassProc(list, message, wParam, lParam);
    }
};

TEST_F(Win32WindowStoppedScanTest, KeepsTheRowsFoundSoFarCountsThemAndEnablesDelete)
{
    makeWideTree();
    typeFolder(scanned_);
    click(IDC_btnScan);
    const std::vector<std::wstring> everything = listedPaths();
    ASSERT_EQ(everything.size(), static_cast<std::size_t>(kFolders));

    scanAndStopAfterTheFirstRows();

    const std::vector<std::wstring> kept = listedPaths();
    ASSERT_GE(kept.size(), 1u);
    ASSERT_LT(kept.size(), everything.size()) << "the scan ended before Stop was heard";
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), everything.begin())) << "the rows found first, in order";
    EXPECT_EQ(columnCaption(0), L"File (" + std::to_wstring(kept.size()) + L")");
    for (int row = 0; row < rowCount(); ++row) {
        EXPECT_TRUE(rowChecked(row)) << row;
        EXPECT_EQ(cell(row, 2), L"Ready...") << row;
    }
    EXPECT_TRUE(enabled(IDC_btnScan));
    EXPECT_FALSE(enabled(IDC_btnStop));
    EXPECT_TRUE(enabled(IDC_btnDelete));
    EXPECT_NE(bStop, 0);
    bStop = 0;
}

// The stop flag stays set after a stopped scan, and the wipe does nothing
// while it is set; the plain delete does not look at it. The next scan that
// runs to its end clears the flag.
TEST_P(Win32WindowStoppedScanTest, DeleteAfterItWipesNothingUntilTheNextCompletedScan)
{
    const bool wipe = GetParam() == DeleteWay::Wipe;
    if (wipe) {
        clickTab(1);
        click(IDC_CheckBox1);
        clickTab(0);
    }
    makeWideTree();
    typeFolder(scanned_);
    scanAndStopAfterTheFirstRows();
    ASSERT_GE(rowCount(), 1);
    ASSERT_LT(rowCount(), kFolders);

    click(IDC_btnDelete);
    for (int row = 0; row < rowCount(); ++row) {
        const fs::path file = cell(row, 0);
        EXPECT_EQ(cell(row, 2), wipe ? L"Failed to delete..." : L"Deleted!") << row;
        EXPECT_EQ(fs::exists(file), wipe) << row;
    }
    if (!wipe)
        return;
    for (const auto &entry : fs::recursive_directory_iterator(scanned_))
        EXPECT_FALSE(isWipeName(entry.path().filename().wstring())) << utf8FromWide(entry.path().wstring());

    click(IDC_btnScan);
    ASSERT_EQ(rowCount(), kFolders);
    click(IDC_btnDelete);
    for (int row = 0; row < rowCount(); ++row) {
        EXPECT_EQ(cell(row, 2), L"Deleted!") << row;
        EXPECT_FALSE(fs::exists(fs::path(cell(row, 0)))) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, Win32WindowStoppedScanTest, ::testing::Values(DeleteWay::Plain, DeleteWay::Wipe),
                         [](const ::testing::TestParamInfo<DeleteWay> &row) {
                             return row.param == DeleteWay::Plain ? "Plain" : "Wipe";
                         });

// --- the language list and the stored language ------------------------------------

// The entries of cbLang, in its order.
std::vector<std::wstring> comboEntries(HWND box)
{
    std::vector<std::wstring> entries;
    const auto count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    for (int entry = 0; entry < count; ++entry) {
        wchar_t name[256] = {};
        SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(name));
        entries.emplace_back(name);
    }
    return entries;
}

// The string value of the settings key; nothing when it is not there.
std::optional<std::wstring> storedString(const wchar_t *name)
{
    wchar_t text[256] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, sRegKey, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

void storeString(const wchar_t *name, const std::wstring &value)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, sRegKey, name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

TEST_F(Win32WindowTest, TheLanguageListHasEveryIniFileHiddenOnesAndANamelessOneButNoFolderOrOtherFile)
{
    const fs::path langs = root_ / L"program" / L"Langs";
    std::vector<std::wstring> expected;
    for (const auto &entry : fs::directory_iterator(langs))
        expected.push_back(entry.path().stem().wstring());
    writeFile(langs / L"readme.txt", "not a language");
    fs::create_directory(langs / L"Old.ini");
    writeFile(langs / L"Hidden.ini", "[Language]\r\n");
    ASSERT_TRUE(SetFileAttributesW((langs / L"Hidden.ini").c_str(), FILE_ATTRIBUTE_HIDDEN));
    writeFile(langs / L".ini", "[Language]\r\n");
    expected.push_back(L"Hidden");
    expected.push_back(L"");

    closeWindow();
    openWindow();

    std::vector<std::wstring> listed = comboEntries(control(IDC_cbLang));
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

// A stored name is compared exactly: "english" names no entry, so the
// defaults show and the empty name is stored; the next start then chooses
// "English".
TEST_F(Win32WindowTest, AStoredLanguageInAnotherCaseSelectsNothingAndEnglishIsChosenAtTheNextStart)
{
    writeFile(root_ / L"program" / L"Langs" / L"English.ini", "[Language]\r\nForm1.btnScan.Caption=Scan (en)\r\n");
    closeWindow();
    storeString(L"cbLang", L"english");
    openWindow();

    EXPECT_EQ(SendMessageW(control(IDC_cbLang), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(windowText(control(IDC_cbLang)), L"");
    EXPECT_EQ(storedString(L"cbLang"), L"");
    EXPECT_EQ(windowText(control(IDC_btnScan)), L"Scan");

    closeWindow();
    openWindow();

    EXPECT_EQ(windowText(control(IDC_cbLang)), L"English");
    EXPECT_EQ(storedString(L"cbLang"), L"English");
    EXPECT_EQ(windowText(control(IDC_btnScan)), L"Scan (en)");
}

// --- the update checks -----------------------------------------------------------------

// The address of one of the version servers of tests/windows/ReplyServers.cpp,
// which the test run starts before this program.
std::string versionServerUrl(const std::string &server)
{
    std::istringstream lines(wintest::readFile(wintest::hostPath(KESTRUNE_REPLY_SERVERS_FILE)));
    std::string name;
    int port = 0;
    while (lines >> name >> port) {
        if (name == server)
            return "http://127.0.0.1:" + std::to_string(port) + "/updates/kestrune/version.ini";
    }
    ADD_FAILURE() << "no server " << server << " in " << KESTRUNE_REPLY_SERVERS_FILE << " (are they running?)";
    return {};
}

class Win32WindowUpdateTest : public Win32WindowTest {
protected:
    void SetUp() override
    {
        // A proxy from the environment of whoever runs the tests would stand
        // between the query and the local servers.
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
            _putenv_s(name, "");
        Win32WindowTest::SetUp();
    }
    void TearDown() override
    {
        _putenv_s("KESTRUNE_VERSION_URL", "");
        Win32WindowTest::TearDown();
    }
    void askServer(const std::string &server) { _putenv_s("KESTRUNE_VERSION_URL", versionServerUrl(server).c_str()); }
};

// What the manual check shows for each kind of answer.
struct ManualCheckCase {
    const char *server;
    const wchar_t *boxText; // nullptr: the update dialog, no box
    const wchar_t *boxCaption;
    UINT boxFlags;
};

void PrintTo(const ManualCheckCase &row, std::ostream *out)
{
    *out << row.server;
}

class Win32WindowManualCheckTest : public Win32WindowUpdateTest, public ::testing::WithParamInterface<ManualCheckCase> {
protected:
    // What the update dialog looked like while it was shown, seen from a
    // timer that then answers No.
    struct ShownDialog {
        HWND dialog = nullptr;
        HWND mainWindow = nullptr;
        bool shown = false;
        bool mainWindowEnabled = true;
        POINT dialogCentre{};
        POINT mainWindowCentre{};
        std::wstring text;
    };
    static inline ShownDialog *seen_ = nullptr;

    static POINT centreOf(HWND window)
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    static void CALLBACK AnswerNoOnceShown(HWND, UINT, UINT_PTR, DWORD)
    {
        ShownDialog &seen = *seen_;
        if (seen.shown || !IsWindowVisible(seen.dialog))
            return;
        seen.shown = true;
        seen.mainWindowEnabled = IsWindowEnabled(seen.mainWindow) != FALSE;
        seen.dialogCentre = centreOf(seen.dialog);
        seen.mainWindowCentre = centreOf(seen.mainWindow);
        seen.text = windowText(GetDlgItem(seen.dialog, IDC_Upd_Label2));
        SendMessageW(GetDlgItem(seen.dialog, IDC_Upd_btnNo), BM_CLICK, 0, 0);
    }
};

TEST_P(Win32WindowManualCheckTest, AnswersWithABoxOrTheDialogAndLeavesTheLastCheckAlone)
{
    const ManualCheckCase &row = GetParam();
    storeString(L"LastUpdateCheck", L"05/03/2014 17:45:09");
    askServer(row.server);
    ShownDialog seen;
    seen.dialog = dialog_->Handle();
    seen.mainWindow = form_->Handle();
    seen_ = &seen;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, AnswerNoOnceShown);

    command(IDM_Checkforupdates1);

    KillTimer(nullptr, timer);
    seen_ = nullptr;
    if (row.boxText == nullptr) {
        EXPECT_TRUE(boxes_.empty());
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, L"The new version v1.3.0.0 is available for download.");
        EXPECT_FALSE(seen.mainWindowEnabled);
        EXPECT_LE(std::abs(seen.dialogCentre.x - seen.mainWindowCentre.x), 1);
        EXPECT_LE(std::abs(seen.dialogCentre.y - seen.mainWindowCentre.y), 1);
        EXPECT_FALSE(IsWindowVisible(dialog_->Handle()));
        EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    } else {
        EXPECT_FALSE(seen.shown);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, row.boxText);
        EXPECT_EQ(boxes_[0].caption, row.boxCaption);
        EXPECT_EQ(boxes_[0].flags, row.boxFlags);
    }
    EXPECT_EQ(storedString(L"LastUpdateCheck"), L"05/03/2014 17:45:09");
}

constexpr UINT kWarningBox = MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST;
constexpr UINT kInformationBox = MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST;
constexpr const wchar_t *kConnectionError = L"Connection error: check your Internet connection or firewall.";

INSTANTIATE_TEST_SUITE_P(Answers, Win32WindowManualCheckTest,
                         ::testing::Values(ManualCheckCase{"Refused", kConnectionError, L"Warning", kWarningBox},
                                           ManualCheckCase{"NotFound", kConnectionError, L"Warning", kWarningBox},
                                           ManualCheckCase{"SameVersion", L"You already have the latest version.",
                                                           L"Information", kInformationBox},
                                           ManualCheckCase{"NewerVersion", nullptr, nullptr, 0}),
                         [](const ::testing::TestParamInfo<ManualCheckCase> &row) {
                             return std::string(row.param.server);
                         });

// With the notify box off when the dialog's timer fires, nothing is asked or
// stored, not even a stored time that does not parse replaced, and the timer
// is gone for the rest of the run.
TEST_F(Win32WindowUpdateTest, TheAutomaticCheckWithTheNotifyBoxOffAsksNothingAndNeverComesBack)
{
    clickTab(1);
    click(IDC_cbxNotifyOnNewVersion);
    ASSERT_FALSE(checked(IDC_cbxNotifyOnNewVersion));
    storeString(L"LastUpdateCheck", L"not a time");
    askServer("NewerVersion");

    SendMessageW(dialog_->Handle(), WM_TIMER, IDT_FrmUpdate2_Timer1, 0);

    EXPECT_FALSE(IsWindowVisible(dialog_->Handle()));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(storedString(L"LastUpdateCheck"), L"not a time");
    EXPECT_FALSE(KillTimer(dialog_->Handle(), IDT_FrmUpdate2_Timer1)) << "the timer still runs";
}

// A stored setting of the wrong type, read by either window, reaches the
// program's default error handling: its message in an ownerless, topmost
// warning under the program's title, once, and the window goes on.
struct WrongTypeCase {
    const wchar_t *value;
    bool readByUpdateDialog; // at its timer; else by the main window's language start
    const wchar_t *message;
};

void PrintTo(const WrongTypeCase &row, std::ostream *out)
{
    *out << utf8FromWide(row.value);
}

class Win32WindowWrongTypeTest : public Win32WindowTest, public ::testing::WithParamInterface<WrongTypeCase> {};

TEST_P(Win32WindowWrongTypeTest, IsShownInTheDefaultErrorBoxAndTheWindowGoesOn)
{
    const WrongTypeCase &row = GetParam();
    closeWindow();
    const DWORD one = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, sRegKey, row.value, REG_DWORD, &one, sizeof one), ERROR_SUCCESS);
    openWindow();
    if (row.readByUpdateDialog)
        SendMessageW(dialog_->Handle(), WM_TIMER, IDT_FrmUpdate2_Timer1, 0);

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, row.message);
    EXPECT_EQ(boxes_[0].caption, L"Kestrune");
    EXPECT_EQ(boxes_[0].flags, static_cast<UINT>(MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST));
    makeTree();
    typeFolder(scanned_);
    click(IDC_btnScan);
    EXPECT_EQ(rowCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    EitherWindow, Win32WindowWrongTypeTest,
    ::testing::Values(WrongTypeCase{L"cbLang", false, L"Invalid data type for 'cbLang'"},
                      WrongTypeCase{L"LastUpdateCheck", true, L"Invalid data type for 'LastUpdateCheck'"}),
    [](const ::testing::TestParamInfo<WrongTypeCase> &row) { return utf8FromWide(row.param.value); });

// --- the rows the list shows, kept in blocks of their own ------------------------

// Enough rows for three blocks, paths of many lengths (one longer than a
// whole block) and a few status texts: every row reads back as it was put,
// across the blocks' edges, and an emptied list takes rows again.
TEST(Win32ResultRows, KeepEveryRowAcrossTheBlocksAndTakeRowsAgainOnceEmptied)
{
    constexpr int kRows = 25'000;
    const auto pathOf = [](int row) {
        if (row == 12'345)
            return std::string(1536 * 1024, 'p'); // more than a block
        return "C:\\photos\\" + std::string(static_cast<std::size_t>(row % 300), 'd') + "\\" + std::to_string(row) +
               "\\thumbs.db";
    };
    const auto listedOf = [&pathOf](int row) {
        platform::ListedFile listed;
        listed.path = pathOf(row);
        listed.folder = {7, static_cast<std::uint64_t>(row), 0, std::nullopt};
        listed.file = {7, static_cast<std::uint64_t>(row) + 1'000'000, 0, static_cast<std::uint32_t>(row)};
        listed.fileChanged = static_cast<std::uint64_t>(row) * 3;
        return listed;
    };
    const std::string statuses[] = {"Ready...", "Bereit...", "Pr\xC3\xAAt..."};

    win32::ResultRows rows;
    for (int round = 0; round < 2; ++round) {
        for (int row = 0; row < kRows; ++row)
            rows.append(listedOf(row), static_cast<std::uint64_t>(row) << 20, statuses[row % 3], row % 2 == 0);
        ASSERT_EQ(rows.count(), kRows);
        rows.setStatus(kRows - 1, "Deleted!");
        for (int row = 0; row < kRows; ++row) {
            SCOPED_TRACE(row);
            ASSERT_EQ(rows.path(row), pathOf(row));
            const platform::ListedFile listed = rows.listedFile(row);
            const platform::ListedFile expected = listedOf(row);
            ASSERT_EQ(listed.path, expected.path);
            ASSERT_TRUE(listed.folder == expected.folder);
            ASSERT_TRUE(listed.file == expected.file);
            ASSERT_EQ(listed.file.generation, expected.file.generation);
            ASSERT_EQ(listed.fileChanged, expected.fileChanged);
            ASSERT_EQ(rows.size(row), static_cast<std::uint64_t>(row) << 20);
            ASSERT_EQ(rows.status(row), row == kRows - 1 ? "Deleted!" : statuses[row % 3]);
            ASSERT_EQ(rows.isChecked(row), row % 2 == 0);
        }
        rows.setAllChecked(true);
        for (int row = 0; row < kRows; ++row)
            ASSERT_TRUE(rows.isChecked(row)) << row;
        rows.clear();
        ASSERT_EQ(rows.count(), 0);
    }
}

// --- the list's check boxes, kept by the window's rows -------------------------

// The point of a row's check box, found by asking the list what lies where.
POINT checkBoxPoint(HWND list, int row)
{
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    for (int x = bounds.left; x < bounds.left + 40; ++x) {
        LVHITTESTINFO hit{};
        hit.pt = {x, (bounds.top + bounds.bottom) / 2};
        if (SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == row &&
            (hit.flags & LVHT_ONITEMSTATEICON) != 0)
            return hit.pt;
    }
    ADD_FAILURE() << "no check box in row " << row;
    return {};
}

TEST_F(Win32WindowTest, AClickOnARowsBoxAndTheSpaceBarToggleItsCheckOnceAndDeleteReadsIt)
{
    makeTree();
    typeFolder(scanned_);
    click(IDC_btnScan);
    ASSERT_EQ(rowCount(), 3);

    const POINT box = checkBoxPoint(list(), 1);
    const LPARAM where = MAKELPARAM(box.x, box.y);
    // The release waits in the queue, as after a real click.
    PostMessageW(list(), WM_LBUTTONUP, 0, where);
    SendMessageW(list(), WM_LBUTTONDOWN, MK_LBUTTON, where);
    win32::pumpWaitingMessages();
    EXPECT_TRUE(rowChecked(0));
    EXPECT_FALSE(rowChecked(1));
    EXPECT_TRUE(rowChecked(2));

    setRowState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(list(), WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(list(), WM_KEYUP, VK_SPACE, 0);
    EXPECT_FALSE(rowChecked(2));
    EXPECT_TRUE(rowChecked(0));

    click(IDC_btnDelete);
    EXPECT_EQ(cell(0, 2), L"Deleted!");
    EXPECT_EQ(cell(1, 2), L"Ready...");
    EXPECT_EQ(cell(2, 2), L"Ready...");
    EXPECT_TRUE(fs::exists(fs::path(cell(1, 0))));
    EXPECT_TRUE(fs::exists(fs::path(cell(2, 0))));
}

// --- the sound, the pictures' names, the manifest --------------------------------

TEST_F(Win32WindowTest, TheSoundAfterAScanIsTheFileBesideTheProgramNamedWithBackslashes)
{
    std::vector<platform::NativePath> played;
    platform::observeSoundsForTesting(
        [&played](const platform::NativePath &file, bool /*played*/) { played.push_back(file); });
    const fs::path sound = root_ / L"program" / L"sound" / L"music-box-tolvern.wav";
    fs::create_directories(sound.parent_path());
    fs::copy_file(fs::path(KESTRUNE_SOURCE_DIR) / "sound" / "music-box-tolvern.wav", sound);
    clickTab(1);
    click(IDC_CheckBox3);
    clickTab(0);
    makeTree();
    typeFolder(scanned_);

    click(IDC_btnScan);
    platform::observeSoundsForTesting({});

    EXPECT_EQ(played, std::vector<platform::NativePath>{utf8FromWide(sound.wstring())});
}

// The accessible name a screen reader gives a control: its window text.
TEST_F(Win32WindowTest, ThePicturesAndTheLinkHaveNamesAndTheirPicturesStay)
{
    const struct {
        int id;
        const wchar_t *name;
    } pictures[] = {{IDC_Image1, L"Kestrune banner"},
                    {IDC_Image3, L"Kestrune logo"},
                    {IDC_Image2, L"Follow us on Facebook"},
                    {IDC_Label2, L"www.norvasel.example"}};
    for (const auto &picture : pictures) {
        EXPECT_EQ(windowText(control(picture.id)), picture.name) << picture.id;
        if (picture.id != IDC_Label2) {
            EXPECT_NE(SendMessageW(control(picture.id), STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << picture.id;
        }
    }

    // The hints of the button picture and the link.
    HWND hints = nullptr;
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window != nullptr && hints == nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        if (GetWindow(window, GW_OWNER) == form_->Handle() && lstrcmpiW(className, TOOLTIPS_CLASSW) == 0)
            hints = window;
    }
    ASSERT_NE(hints, nullptr);
    const struct {
        int id;
        const wchar_t *hint;
    } tools[] = {{IDC_Image2, L"Follow us on Facebook"}, {IDC_Label2, L"Visit our website"}};
    for (const auto &tool : tools) {
        wchar_t text[128] = {};
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = form_->Handle();
        info.uId = reinterpret_cast<UINT_PTR>(control(tool.id));
        info.lpszText = text;
        SendMessageW(hints, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(text, tool.hint) << tool.id;
    }
}

TEST(Win32Manifest, NamesTheArchitectureTheProgramIsBuiltFor)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const auto *bytes = static_cast<const char *>(LockResource(LoadResource(nullptr, found)));
    const std::string manifest(bytes, SizeofResource(nullptr, found));
    const std::string identity =
        std::string(R"(<assemblyIdentity name="Norvasel" version="1.0.0.0" )") +
        (sizeof(void *) == 8 ? R"(processorArchitecture="amd64")" : R"(processorArchitecture="x86")");
    EXPECT_NE(manifest.find(identity), std::string::npos) << manifest;
}

// --- a move to a screen of another dpi -----------------------------------------

class Win32WindowDpiTest : public Win32WindowTest, public ::testing::WithParamInterface<UINT> {
protected:
    void moveToDpi(UINT dpi)
    {
        RECT suggested{40, 30, 40 + 800, 30 + 600};
        SendMessageW(form_->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }
    static int scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }
    static LOGFONTW fontOf(HWND window)
    {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof(font), &font);
        return font;
    }
};

TEST_P(Win32WindowDpiTest, RemakesTheFontsAndPlacesEveryControlAndColumnAtTheNewDpi)
{
    const UINT dpi = GetParam();
    moveToDpi(dpi);

    // Tahoma 8 pt, the Scan button bold, the link bold and underlined.
    const int height = -MulDiv(8, static_cast<int>(dpi), 72);
    for (int id : {IDC_Label1, IDC_Edit1, IDC_btnStop, IDC_btnDelete, IDC_CheckBox1, IDC_cbLang})
        EXPECT_EQ(fontOf(control(id)).lfHeight, height) << id;
    EXPECT_EQ(fontOf(control(IDC_btnScan)).lfHeight, height);
    EXPECT_EQ(fontOf(control(IDC_btnScan)).lfWeight, FW_BOLD);
    EXPECT_EQ(fontOf(control(IDC_Label2)).lfHeight, height);
    EXPECT_TRUE(fontOf(control(IDC_Label2)).lfUnderline);

    RECT client;
    GetClientRect(form_->Handle(), &client);
    EXPECT_EQ(client.right, scaled(769, dpi));
    EXPECT_EQ(client.bottom, scaled(473, dpi));
    RECT frame;
    GetWindowRect(form_->Handle(), &frame);
    EXPECT_EQ(frame.left, 40);
    EXPECT_EQ(frame.top, 30);
    for (const win32::ControlPlace &place : win32::Form1Places()) {
        if (place.id == IDC_cbLang || place.id == IDC_Label2)
            continue; // heights and widths the system and the text give
        HWND parent = place.page < 0 ? form_->Handle() : form_->Page(place.page);
        RECT rect;
        GetWindowRect(control(place.id), &rect);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&rect), 2);
        EXPECT_EQ(rect.left, scaled(place.left, dpi)) << place.id;
        EXPECT_EQ(rect.top, scaled(place.top, dpi)) << place.id;
        EXPECT_EQ(rect.right - rect.left, scaled(place.width, dpi)) << place.id;
        EXPECT_EQ(rect.bottom - rect.top, scaled(place.height, dpi)) << place.id;
    }
    const int widths[] = {453, 110, 130};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(SendMessageW(list(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0), scaled(widths[column], dpi))
            << column;
}

// A larger screen, a smaller one, and back to the one the places are given for.
INSTANTIATE_TEST_SUITE_P(Dpis, Win32WindowDpiTest, ::testing::Values(144u, 120u, 96u),
                         [](const ::testing::TestParamInfo<UINT> &row) { return std::to_string(row.param); });

} // namespace
