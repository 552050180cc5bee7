// The window logic driven through a fake view, without any toolkit: the commands' button states, captions and messages.

#include "app/Form1Logic.h"
#include "app/FormView.h"
#include "core/TextLookup.h"
#include "support/StoreGuard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using app::FormControl;
using testsupport::TempTree;

// Records what the logic asks of the desktop.
class FakeDesktop final : public app::DesktopShell {
public:
    std::optional<platform::NativePath> pickFolder(const std::string &) override { return std::nullopt; }
    // Reports success; the call is kept with its path so a test can compare both the order and the
    // targets.
    bool showItemProperties(const platform::NativePath &path) override
    {
        calls.push_back("properties " + path);
        return true;
    }
    void openFolder(const platform::NativePath &folder) override { calls.push_back("folder " + folder); }
    void openAddress(const std::string &url) override { calls.push_back("address " + url); }

    // Kept in call order; FileCommands compares the whole list, so an extra call fails as surely
    // as a missing one.
    std::vector<std::string> calls;
};

// A window that keeps the logic's requests as plain values. Its folder box
// shows only ASCII, as a toolkit shows bytes that are not UTF-8: every other
// byte reads back as '?'. `duringPump` runs at every event pump of a scan or a
// wipe, standing in for what the user does meanwhile.
class FakeWindow final : public app::MainWindowView {
public:
    // What a test can see of a list line; the number that appendRow receives besides is not kept.
    struct Row {
        platform::ListedFile file;
        std::string status;
        bool checked = false;
    };

    // Stored inverted, so that a control the logic has not touched has no entry and counts as
    // enabled.
    void setEnabled(FormControl control, bool enabled) override { disabled[control] = !enabled; }
    bool isEnabled(FormControl control) const override { return !disabled.contains(control) || !disabled.at(control); }
    void setCaption(FormControl control, const std::string &text) override { captions[control] = text; }
    // A box without an entry reads as unchecked; contains comes first because at throws on a
    // missing key.
    bool isChecked(FormControl control) const override { return checked.contains(control) && checked.at(control); }
    void setChecked(FormControl control, bool value) override { checked[control] = value; }
    void showTab(FormControl) override {}

    void setFolderBoxText(const platform::NativePath &text) override
    {
        folderBox = text;
        for (char &byte : folderBox) {
            // Plain char may be signed, and a byte such as 0xFF would then be negative and slip
            // past the comparison without the cast.
            if (static_cast<unsigned char>(byte) >= 0x80)
                byte = '?';
        }
    }
    platform::NativePath folderBoxText() const override { return folderBox; }

    void addLanguage(const core::LanguageFile &language) override { languages.push_back(language); }
    int languageCount() const override { return static_cast<int>(languages.size()); }
    // Here and in the row methods, at throws on an index out of range, negative ones included, so
    // a wrong index from the logic fails the test instead of reading stray memory.
    std::string languageText(int index) const override { return languages.at(index).name; }
    platform::NativePath languageFileName(int index) const override { return languages.at(index).fileName; }
    int selectedLanguage() const override { return languageIndex; }
    void selectLanguage(int index) override { languageIndex = index; }

    void appendRow(const platform::ListedFile &file, std::uint64_t, const std::string &status, bool check) override
    {
        rows.push_back({file, status, check});
    }
    void clearRows() override { rows.clear(); }
    // Nothing is ever pending here, since appendRow puts the row into the list at once.
    void publishPendingRows() override {}
    int rowCount() const override { return static_cast<int>(rows.size()); }
    bool isRowChecked(int row) const override { return rows.at(row).checked; }
    void setRowChecked(int row, bool check) override { rows.at(row).checked = check; }
    void setAllRowsChecked(bool check) override
    {
        for (Row &row : rows)
            row.checked = check;
    }
    platform::ListedFile listedFile(int row) const override { return rows.at(row).file; }
    void setRowStatus(int row, const std::string &status) override { rows.at(row).status = status; }
    void setColumnCaption(app::ListColumn column, const std::string &caption) override
    {
        columns[static_cast<int>(column)] = caption;
    }
    std::optional<int> selectedRow() const override { return selected; }
    std::optional<int> focusedRow() const override { return focused; }
    // With nothing selected the comparison is false for every row, because an empty optional
    // equals no number.
    bool isRowSelected(int row) const override { return selected == row; }

    // Joins caption, text and icon with bars, for example "Kestrune|The directory to scan does not
    // exist!|warning", so one string comparison checks all three. An icon other than Warning is
    // written as information.
    void showMessageBox(const std::string &text, const std::string &caption, app::MessageIcon icon) override
    {
        messages.push_back(caption + "|" + text + (icon == app::MessageIcon::Warning ? "|warning" : "|information"));
    }
    void raiseRegError(const core::RegError &error) override { messages.push_back("error|" + error.message()); }
    // Runs the call before returning, so tests need no event loop, but the work happens inside the
    // caller and not after it.
    void runLater(std::function<void()> call) override { call(); }

    app::DesktopShell &desktop() override { return shell; }
    void playSound(const platform::NativePath &file) override { sounds.push_back(file); }
    // The delay is ignored. The pump keeps a reference to this window and so must not outlive it.
    std::unique_ptr<app::FrequentEventPump> frequentPump(app::InputDelay /*delay*/) override
    {
        return std::make_unique<Pump>(*this);
    }
    // Goes to the same hook as Pump::pump, so a test sees events whichever way the logic handles
    // them.
    void pumpMessages() override { duringPump(); }
    void startTimer(app::FormTimer, std::chrono::milliseconds) override {}
    void stopTimer(app::FormTimer) override {}

    void closeWindow() override { closed = true; }
    void languageChanged() override {}
    void newVersionFound(const std::string &) override {}

    // The three command buttons as "Scan Stop Delete", each + or -.
    std::string commands() const
    {
        // Reads "-+-" when only Stop can be clicked, and "+-+" when Scan and Delete can.
        return std::string(isEnabled(FormControl::btnScan) ? "+" : "-") +
               (isEnabled(FormControl::btnStop) ? "+" : "-") + (isEnabled(FormControl::btnDelete) ? "+" : "-");
    }

    // Holds the negation of what setEnabled was given; read it through isEnabled, where a missing
    // entry means enabled.
    std::map<FormControl, bool> disabled;
    std::map<FormControl, std::string> captions;
    std::map<FormControl, bool> checked;
    platform::NativePath folderBox;
    std::vector<core::LanguageFile> languages;
    // -1 stands for no selection until selectLanguage is called.
    int languageIndex = -1;
    std::vector<Row> rows;
    // Indexed by the numeric value of ListColumn without a range check, so those values must stay
    // within 0 to 2. The tests read the file column's caption from index 0.
    std::string columns[3];
    std::optional<int> selected;
    std::optional<int> focused;
    std::vector<std::string> messages;
    std::vector<platform::NativePath> sounds;
    FakeDesktop shell;
    bool closed = false;
    // Starts as a lambda that does nothing, because calling an empty std::function throws and the
    // hook is called without a check.
    std::function<void()> duringPump = [] {};

private:
    class Pump final : public app::FrequentEventPump {
    public:
        explicit Pump(FakeWindow &window)
            : window_(window)
        {}
        void pump() override { window_.duringPump(); }
        void forget() override {}

    private:
        FakeWindow &window_;
    };
};

// Serves the tables whose cases have a name member; gtest calls it once for each case to build the
// test's name.
template <typename Case> std::string namedCase(const ::testing::TestParamInfo<Case> &test)
{
    return test.param.name;
}

// Used where the parameters are raw texts, such as a blank or a path, which gtest does not accept
// as names. The index counts from 0, so the fourth text becomes Case3.
std::string numberedCase(const ::testing::TestParamInfo<const char *> &test)
{
    return "Case" + std::to_string(test.index);
}

// A started window over a program folder of its own (no language files, no
// sound) and settings of its own.
class WindowLogic : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so settingsHome_ exists before
    // store_ takes a path in it. The window and the logic are built before this body runs, but
    // FormCreate is held back until the process-wide state is set.
    WindowLogic()
        : store_(settingsHome_.path("config"))
    {
        // Must come before FormCreate: the tests expect the folder box to start on the mount point
        // of this folder.
        platform::overrideExecutablePathForTesting(programFolder_.path("kestrune"));
        core::SetCurrentLanguageFile({});
        // The stop flag outlives a single test, and the exit and missing-folder tests leave it
        // set, so each fixture starts by clearing it.
        bStop = 0;
        logic.FormCreate();
    }
    // The override is process-wide and would otherwise go on naming a path in a deleted tree. This
    // body runs before the members are destroyed, so the folder still exists here.
    ~WindowLogic() override { platform::overrideExecutablePathForTesting({}); }

    // Types the folder and clicks Scan; the rows are complete on return, as the fake does no work
    // in the background. The path must be ASCII, because the box turns other bytes into '?'.
    void scan(const platform::NativePath &folder)
    {
        window.setFolderBoxText(folder);
        logic.btnScanClick();
    }

    TempTree programFolder_;
    TempTree settingsHome_;
    testsupport::StoreGuard store_;
    FakeWindow window;
    // Declared after window because it is built on it; destruction runs in reverse, so the window
    // is still there when the logic goes.
    app::Form1Logic logic{window};
};

TEST_F(WindowLogic, StartsWithOnlyScanEnabled)
{
    EXPECT_EQ(window.commands(), "+--");
    // The expected folder is computed from the temporary tree, since the mount point depends on
    // the machine.
    EXPECT_EQ(window.folderBox, platform::mountPointOf(programFolder_.root()));
}

// --- Scan and Stop ----------------------------------------------------------

struct ScanCase {
    const char *name;
    int files;                                               // thumbs.db files in the tree, one per folder
    std::function<void(app::Form1Logic &)> userAtSecondFind; // what the user does once two rows are listed
    // Rows expected at the end, which is less than files when the user interrupts the scan.
    int rows;
    const char *commandsAfter;
    const char *fileColumnAfter;
};

// gtest prints a failing parameter through this operator; without it the struct would be shown as
// raw bytes.
std::ostream &operator<<(std::ostream &out, const ScanCase &scanCase)
{
    return out << scanCase.name;
}

class ScanCommand : public WindowLogic, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanCommand, CommandsAndFileColumnDuringAndAfterTheScan)
{
    const ScanCase &test = GetParam();
    const TempTree tree = testsupport::fixtures::manyFoldersTree(test.files);
    tree.makeFile("other.db", 1); // an entry to pump at, when nothing matches
    std::vector<std::string> seenWhileScanning;
    bool acted = false;
    window.duringPump = [&] {
        const std::string seen = window.commands() + " " + window.columns[0];
        // Only changes are noted, so a state that holds through many pumps leaves a single entry.
        if (seenWhileScanning.empty() || seenWhileScanning.back() != seen)
            seenWhileScanning.push_back(seen);
        // Several pumps can pass while the count stands at two, and acted keeps the user's action
        // to the first of them.
        if (!acted && window.rowCount() == 2) {
            acted = true;
            test.userAtSecondFind(logic);
        }
    };

    scan(tree.root());

    // The single entry proves three things: events were pumped, only Stop was enabled throughout,
    // and the header carried no count until the scan ended.
    EXPECT_EQ(seenWhileScanning, std::vector<std::string>{"-+- File"});
    EXPECT_EQ(window.rowCount(), test.rows);
    EXPECT_EQ(window.commands(), test.commandsAfter);
    EXPECT_EQ(window.columns[0], test.fileColumnAfter);
    for (const FakeWindow::Row &row : window.rows) {
        EXPECT_TRUE(row.checked);
        EXPECT_EQ(row.status, "Ready...");
        // rfind with start position 0 can match only at the beginning, so this is a test for the
        // prefix.
        EXPECT_EQ(row.file.path.rfind(tree.root(), 0), 0U) << row.file.path;
    }
}

// Delete is expected only if rows were found: "+--" for none, "+-+" otherwise. In Stopped and
// Exited the action comes at two of five files, and the count must stay at 2, so no further row
// may be added once the user has acted.
INSTANTIATE_TEST_SUITE_P(Scans, ScanCommand,
                         ::testing::Values(ScanCase{"NothingFound", 0, [](app::Form1Logic &) {}, 0, "+--", "File (0)"},
                                           ScanCase{"AllFound", 5, [](app::Form1Logic &) {}, 5, "+-+", "File (5)"},
                                           ScanCase{"Stopped", 5, [](app::Form1Logic &logic) { logic.btnStopClick(); },
                                                    2, "+-+", "File (2)"},
                                           ScanCase{"Exited", 5, [](app::Form1Logic &logic) { logic.Exit1Click(); }, 2,
                                                    "+-+", "File (2)"}),
                         namedCase<ScanCase>);

TEST_F(WindowLogic, ExitClosesTheWindowAndLeavesTheStopFlagSet)
{
    logic.Exit1Click();
    EXPECT_TRUE(window.closed);
    // The flag stays set after the window has closed, which is how a scan still running learns
    // that it must end.
    EXPECT_NE(bStop, 0);
}

// The parameter is the text for the box, except "file", which the test replaces with the path of a
// regular file.
class MissingFolder : public WindowLogic, public ::testing::WithParamInterface<const char *> {};

// Whatever the box holds, a text that names no folder gives the one warning
// and leaves the list, its header, the buttons and the stop flag as they were.
TEST_P(MissingFolder, ShowsTheWarningAndChangesNothing)
{
    const TempTree tree = testsupport::fixtures::basicTree();
    scan(tree.root());
    ASSERT_EQ(window.rowCount(), 3);
    // A fresh scan would list this file as "Ready...", so the altered status shows whether the
    // list was rebuilt even if the count is again 3.
    window.rows[0].status = "Deleted!";
    // Sets the stop flag, so that the last check notices a click on Scan that clears it before the
    // folder is checked.
    logic.btnStopClick();

    // The tree's location is known only at run time, so the table cannot hold this path. It names
    // something that exists but is not a folder.
    window.setFolderBoxText(std::string(GetParam()) == "file" ? tree.path("e/other.db") : GetParam());
    logic.btnScanClick();

    EXPECT_EQ(window.messages, std::vector<std::string>{"Kestrune|The directory to scan does not exist!|warning"});
    EXPECT_EQ(window.rowCount(), 3);
    EXPECT_EQ(window.rows[0].status, "Deleted!");
    EXPECT_EQ(window.columns[0], "File (3)");
    EXPECT_EQ(window.commands(), "+-+");
    EXPECT_NE(bStop, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, MissingFolder, ::testing::Values("", " \t ", "/no/such/folder/anywhere", "file"),
                         numberedCase);

// The box shows a folder name that is not UTF-8 as other text; Scan still
// uses the exact bytes put there, until the user changes the text.
TEST_F(WindowLogic, TheFolderPutInTheBoxIsScannedByItsBytesAndATypedOneTrimmed)
{
    const TempTree tree;
    // The bytes FF and FE do not occur in UTF-8, so the name has no faithful text form.
    const platform::NativePath odd = tree.makeFolder("ordner-\xff\xfe");
    tree.makeFile("ordner-\xff\xfe/thumbs.db", 1);
    tree.makeFile("plain/thumbs.db", 1);

    // Goes through the logic and not straight to the box, so that the logic learns the exact
    // bytes.
    logic.showFolderInFolderBox(odd);
    ASSERT_NE(window.folderBox, odd);
    logic.btnScanClick();
    // One row, although the tree holds two matching files: the scan stayed inside the odd folder.
    ASSERT_EQ(window.rowCount(), 1);
    EXPECT_EQ(window.rows[0].file.path.rfind(odd, 0), 0U);

    // Writing to the box directly stands for the user typing. The remembered bytes must now give
    // way to this text, and the blanks, tab and line break around it must be dropped.
    window.setFolderBoxText(" \t" + tree.path("plain") + " \n");
    logic.btnScanClick();
    EXPECT_EQ(window.messages, std::vector<std::string>{});
    ASSERT_EQ(window.rowCount(), 1);
    EXPECT_EQ(window.rows[0].file.path, tree.path("plain/thumbs.db"));
}

// --- Delete -----------------------------------------------------------------

// A wipe handles events, and the commands that could change the list under
// it are held meanwhile: Scan, Delete and the list's menu, whatever is
// clicked. They come back as they were.
TEST_F(WindowLogic, DeleteHoldsTheListsCommandsWhileItRunsAndPutsThemBack)
{
    const TempTree tree = testsupport::fixtures::basicTree();
    scan(tree.root());
    ASSERT_EQ(window.rowCount(), 3);
    window.setChecked(FormControl::CheckBox1, true); // wipe, which pumps events
    window.setEnabled(FormControl::PopupMenu1, true);

    std::vector<std::string> seenWhileDeleting;
    // Installed after the scan, so only the pumps of the wipe are recorded.
    window.duringPump = [&] {
        const std::string seen = window.commands() + (window.isEnabled(FormControl::PopupMenu1) ? " menu" : " -");
        if (seenWhileDeleting.empty() || seenWhileDeleting.back() != seen)
            seenWhileDeleting.push_back(seen);
        // Clicks that arrive all the same (by keyboard, from a script).
        logic.btnScanClick();
        // A click that got through would start a second wipe within the first, and a scan would
        // replace the rows being worked on. The three rows marked "Deleted!" at the end rule out
        // both.
        logic.btnDeleteClick();
    };
    logic.btnDeleteClick();

    // Stop is off as well during a wipe. The list would be empty if no events had been pumped, so
    // this also proves that the hook ran.
    EXPECT_EQ(seenWhileDeleting, std::vector<std::string>{"--- -"});
    EXPECT_EQ(window.commands(), "+-+");
    EXPECT_TRUE(window.isEnabled(FormControl::PopupMenu1));
    ASSERT_EQ(window.rowCount(), 3);
    for (const FakeWindow::Row &row : window.rows) {
        EXPECT_EQ(row.status, "Deleted!") << row.file.path;
        std::error_code error;
        // symlink_status looks at the entry itself, so a link left behind is found even if its
        // target is gone. With an error code it reports a missing path without throwing.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(row.file.path, error))) << row.file.path;
    }
    // Deleted files keep their rows, so the count in the header does not fall.
    EXPECT_EQ(window.columns[0], "File (3)");
    EXPECT_EQ(window.messages, std::vector<std::string>{});
}

// --- the list's context menu -------------------------------------------------

struct MenuCase {
    const char *name;
    bool scanned;              // the list holds the rows of basicTree
    // An index into the rows, so it may be set only together with scanned; at would throw on an
    // empty list.
    std::optional<int> select; // the selected row
    // Left empty when the file stays as the scan found it.
    const char *changeOnDisk;  // "remove" or "folder": what becomes of the selected row's file
    bool rowItems;             // Select All, Un-Select All
    bool fileItems;            // View File Information, Open Containing Folder
};

std::ostream &operator<<(std::ostream &out, const MenuCase &menuCase)
{
    return out << menuCase.name;
}

class ListMenu : public WindowLogic, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ListMenu, ItemsAreEnabledFromTheRowsTheSelectionAndTheDisk)
{
    const MenuCase &test = GetParam();
    const TempTree tree = testsupport::fixtures::basicTree();
    if (test.scanned)
        scan(tree.root());
    window.selected = test.select;
    if (test.select) {
        const platform::NativePath path = window.rows.at(*test.select).file.path;
        if (std::string(test.changeOnDisk) != "") {
            ASSERT_TRUE(testsupport::removeTree(path));
            // Cutting off the length of the root leaves the path within the tree, which is what
            // makeFolder works with. The new folder then bears the very name of the removed file.
            if (std::string(test.changeOnDisk) == "folder")
                tree.makeFolder(path.substr(tree.root().size()));
        }
    }
    // Each opening works the states out afresh: the opposite states first.
    window.setEnabled(FormControl::SelectAllItems1, !test.rowItems);
    window.setEnabled(FormControl::Showfileinformation1, !test.fileItems);

    logic.PopupMenu1Popup();

    EXPECT_EQ(window.isEnabled(FormControl::SelectAllItems1), test.rowItems);
    EXPECT_EQ(window.isEnabled(FormControl::DeselectAllItems1), test.rowItems);
    EXPECT_EQ(window.isEnabled(FormControl::Showfileinformation1), test.fileItems);
    EXPECT_EQ(window.isEnabled(FormControl::Opencontainingfolder1), test.fileItems);
}

// The row items depend only on whether the list has rows, so they stay enabled in all four scanned
// cases. The file items also need a selected row whose path is still a file; the last case shows
// that a path which merely exists is not enough.
INSTANTIATE_TEST_SUITE_P(Menus, ListMenu,
                         ::testing::Values(MenuCase{"EmptyList", false, std::nullopt, "", false, false},
                                           MenuCase{"NoRowSelected", true, std::nullopt, "", true, false},
                                           MenuCase{"SelectedFileExists", true, 1, "", true, true},
                                           MenuCase{"SelectedFileRemoved", true, 1, "remove", true, false},
                                           MenuCase{"SelectedPathNowAFolder", true, 1, "folder", true, false}),
                         namedCase<MenuCase>);

struct FocusCase {
    const char *name;
    std::optional<int> focused;
    std::optional<int> selected;
    // True only where focused and selected name the same row.
    bool acts;
};

std::ostream &operator<<(std::ostream &out, const FocusCase &focusCase)
{
    return out << focusCase.name;
}

class FileCommands : public WindowLogic, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FileCommands, ActOnTheFocusedRowOnlyWhileItIsSelected)
{
    const TempTree tree = testsupport::fixtures::basicTree();
    scan(tree.root());
    ASSERT_EQ(window.rowCount(), 3);
    // Focus and selection are set separately because a list can have either without the other.
    window.focused = GetParam().focused;
    window.selected = GetParam().selected;

    logic.Showfileinformation1Click();
    logic.Opencontainingfolder1Click();

    std::vector<std::string> expected;
    if (GetParam().acts) {
        // The path comes from the focused row. The expected order follows the two clicks:
        // properties first, then the folder that holds the file.
        const platform::NativePath path = window.rows.at(*GetParam().focused).file.path;
        expected = {"properties " + path, "folder " + platform::folderPart(path)};
    }
    // Where the commands must not act, expected is still empty, so a single recorded call fails
    // the case.
    EXPECT_EQ(window.shell.calls, expected);
}

// FocusOnAnotherRow has both a focus (0) and a selection (2), so checking merely that each is
// present would wrongly let the commands act.
INSTANTIATE_TEST_SUITE_P(Rows, FileCommands,
                         ::testing::Values(FocusCase{"FocusedAndSelected", 2, 2, true},
                                           FocusCase{"FocusedNotSelected", 2, std::nullopt, false},
                                           FocusCase{"FocusOnAnotherRow", 0, 2, false},
                                           FocusCase{"NoFocus", std::nullopt, 2, false}),
                         namedCase<FocusCase>);

} // namespace
