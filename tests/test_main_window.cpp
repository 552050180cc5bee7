// The main window as the user meets it: its state after start-up, the Scan,
// Stop and Exit commands, what they leave behind, the sound after a scan, the
// rows' size text in the user's locale and their paths as the list paints them.

#include "core/TextLookup.h"
#include "platform/Sound.h"
#include "qt/PathText.h"
#include "qt/ResultList.h"
#include "qt/Unit1.h"
#include "qt/uFrmUpdate2.h"
#include "support/RecordingSoundDevice.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::MessageBoxCatcher;
using testsupport::ProgramWindows;
using testsupport::TempTree;

// MessageBoxCatcher reports a box as title, bar and text in one string. A test that reads
// QMessageBox::text() itself compares with the sentence alone.
const QString kMissingFolder = QStringLiteral("Kestrune|The directory to scan does not exist!");

class MainWindow : public ::testing::Test {
protected:
    TForm1 &form() { return windows.form(); }
    void scanFolder(const QString &text)
    {
        form().Edit1->setText(text);
        QTest::mouseClick(form().btnScan, Qt::LeftButton);
    }
    QString fileColumn() { return testsupport::columnCaption(form(), app::ListColumn::File); }

    TempTree tree;
    ProgramWindows windows;
};

TEST_F(MainWindow, StartsOnTheScannerTabWithItsDefaults)
{
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Kestrune v1.2"));
    EXPECT_EQ(form().PageControl1->currentWidget(), form().TabSheet1);
    EXPECT_TRUE(form().btnScan->isEnabled());
    EXPECT_FALSE(form().btnStop->isEnabled());
    EXPECT_FALSE(form().btnDelete->isEnabled());
    EXPECT_FALSE(form().CheckBox1->isChecked());
    EXPECT_FALSE(form().CheckBox2->isChecked());
    EXPECT_FALSE(form().CheckBox3->isChecked());
    EXPECT_TRUE(form().cbxNotifyOnNewVersion->isChecked());
    EXPECT_EQ(form().Rows->count(), 0);
    // The folder box holds the root of the filesystem the program lives on.
    const platform::NativePath root = qt::fromDisplayText(form().Edit1->text());
    EXPECT_TRUE(platform::folderExists(root));
    EXPECT_EQ(root.back(), '/');
}

TEST_F(MainWindow, HasAFixedClientAreaAndNoMaximiseButton)
{
    // Sizes are read only after the window has been shown and its pending events have run, because
    // a hidden window may not have its final layout yet.
    form().show();
    ProgramWindows::settle();
    EXPECT_EQ(form().centralWidget()->size(), QSize(769, 473));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(form().minimumSize(), form().maximumSize());
    EXPECT_FALSE(form().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // A geometry is x, y, width and height relative to the widget's own parent, not to the screen
    // or the window frame.
    EXPECT_EQ(form().ListView1->geometry(), QRect(16, 79, 697, 202));
    EXPECT_EQ(form().btnDelete->geometry(), QRect(15, 294, 130, 26));
}

TEST_F(MainWindow, ControlsCarryTheirNamesForAssistiveTechnology)
{
    const QList<QWidget *> controls{static_cast<QWidget *>(form().btnScan),
                                    form().Edit1,
                                    form().ListView1,
                                    form().CheckBox1,
                                    form().cbLang,
                                    form().Image2};
    for (QWidget *control : controls) {
        // Both strings come from the control itself, so renaming a control needs no change here as
        // long as its description follows.
        EXPECT_EQ(control->accessibleDescription(), control->objectName());
    }
    EXPECT_FALSE(form().Edit1->accessibleName().isEmpty());
    EXPECT_FALSE(form().ListView1->accessibleName().isEmpty());
    EXPECT_FALSE(form().Image1->accessibleName().isEmpty());
}

TEST_F(MainWindow, TabsAre23PixelsHigh)
{
    form().show();
    ProgramWindows::settle();
    // The tab number is added to a failure message, since the same check runs for each page.
    for (int tab = 0; tab < form().PageControl1->count(); ++tab)
        EXPECT_EQ(form().PageControl1->tabBar()->tabRect(tab).height(), 23) << tab;
}

// A language file is text, never markup: a caption that looks like HTML is
// shown as it stands, in every label of both windows.
TEST(MainWindowTexts, LabelsShowLanguageFileMarkupAsPlainText)
{
    // Declared before the windows so that the program folder outlives the program that reads from
    // it.
    TempTree program;
    const QString markup = QStringLiteral("<b>Pick</b> a <a href=\"x\">folder</a>:");
    program.writeFile("Langs/English.ini", "[Language]\nForm1.Label1.Caption=" + markup.toStdString() + "\n");
    ProgramWindows windows(program.root());
    // The language file is applied by start-up code that runs from events, so the loop needs time
    // before the labels are read.
    ProgramWindows::settle(50);
    // Stops here if the caption was not taken from the file; the format checks below would
    // otherwise run on a program that never loaded it.
    ASSERT_EQ(windows.form().Label1->text(), markup);
    QList<QLabel *> labels = windows.form().findChildren<QLabel *>();
    labels += windows.dialog().findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        // A label with a pixmap shows a picture, so its text format does not matter.
        if (label->pixmap().isNull()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
}

// --- Keyboard order -----------------------------------------------------------

struct TabOrderCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    // A function rather than a pointer, because the cases are built when the tests are registered,
    // before any window exists. The test calls it with its own live form.
    std::function<QWidget *(TForm1 &)> page;
    // Returns the controls in the order Tab should reach them. It must not be empty, as the test
    // starts from the first one.
    std::function<std::vector<QWidget *>(TForm1 &)> order;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of TabOrderCase.
// Without it a failure would print the raw bytes of the parameter.
void PrintTo(const TabOrderCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class KeyboardOrder : public MainWindow, public ::testing::WithParamInterface<TabOrderCase> {
protected:
    // Every control that can take the focus is enabled, and the list has rows
    // to move between.
    void SetUp() override
    {
        for (int row = 0; row < 3; ++row)
            form().Rows->appendRow(platform::ListedFile{tree.path(std::to_string(row) + "/thumbs.db"), {}, {}, 0}, 1,
                                   QStringLiteral("Ready..."), true);
        form().Rows->publishPendingRows();
        form().btnStop->setEnabled(true);
        form().btnDelete->setEnabled(true);
        form().show();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    // Presses the key where the keyboard focus is, as the user would.
    static QWidget *press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The focus is looked up again after the key, so the result is the control that the key
        // led to. Callers must have given some control the focus first.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return QApplication::focusWidget();
    }
};

TEST_P(KeyboardOrder, TabAndShiftTabWalkTheControlsInOrder)
{
    // The page has to be the current one before its controls are focused, because a control on a
    // hidden page cannot take the focus.
    form().PageControl1->setCurrentWidget(GetParam().page(form()));
    const std::vector<QWidget *> order = GetParam().order(form());
    order.front()->setFocus(Qt::TabFocusReason);
    // Each later step is relative to this starting point, so the test ends here if the first
    // control refused the focus.
    ASSERT_EQ(QApplication::focusWidget(), order.front());
    // With the six Scanner controls, i runs from 1 to 5 and each Tab must land on order[i].
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(press(Qt::Key_Tab), order[i]) << "Tab to control " << i;
    // Goes on from the last control, where the first loop ended. For six controls i runs from 5
    // down to 1 and expects order[4] down to order[0]. Qt reports Shift+Tab as Key_Backtab, hence
    // that key.
    for (std::size_t i = order.size() - 1; i > 0; --i)
        EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), order[i - 1]) << "Shift+Tab to control " << i - 1;
}

// The last argument turns the case name into the test suffix, giving names that end in /Scanner
// and /Settings instead of /0 and /1.
INSTANTIATE_TEST_SUITE_P(
    Pages, KeyboardOrder,
    ::testing::Values(TabOrderCase{"Scanner", [](TForm1 &form) { return form.TabSheet1; },
                                   [](TForm1 &form) {
                                       // ListView1 followed by btnDelete means that Tab must leave
                                       // the list. A Qt table view by default uses Tab to move
                                       // between its cells, which would break this order.
                                       return std::vector<QWidget *>{form.Edit1,   form.Button1,   form.btnScan,
                                                                     form.btnStop, form.ListView1, form.btnDelete};
                                   }},
                      TabOrderCase{"Settings", [](TForm1 &form) { return form.TabSheet2; },
                                   [](TForm1 &form) {
                                       return std::vector<QWidget *>{form.CheckBox1, form.CheckBox2, form.CheckBox3,
                                                                     form.cbxNotifyOnNewVersion};
                                   }}),
    [](const ::testing::TestParamInfo<TabOrderCase> &testCase) { return std::string(testCase.param.name); });

// A plain TEST_F on the parameterised fixture: it reuses SetUp for the three rows but runs once,
// has no parameter and must not call GetParam().
TEST_F(KeyboardOrder, ArrowsMoveBetweenRowsOfTheList)
{
    form().ListView1->setFocus(Qt::TabFocusReason);
    form().ListView1->setCurrentIndex(form().Rows->index(0, 0));
    // The focus staying on the list shows that Down moved the row and not the focus.
    EXPECT_EQ(press(Qt::Key_Down), form().ListView1);
    EXPECT_EQ(form().ListView1->currentIndex().row(), 1);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    // From row 1, Down goes to row 2 and Up comes back to row 1.
    EXPECT_EQ(form().ListView1->currentIndex().row(), 1);
}

// The language start-up runs once: the list of languages is filled once and
// stays as it is however many events follow.
TEST(MainWindowStart, TheLanguageListIsFilledOnce)
{
    TempTree program;
    // The files need no entries: each one present in Langs gives one language in the list, so two
    // files make a count of 2.
    program.writeFile("Langs/English.ini", "[Language]\n");
    program.writeFile("Langs/Polski.ini", "[Language]\n");
    ProgramWindows windows(program.root());
    ProgramWindows::settle(30);
    ASSERT_EQ(windows.form().cbLang->count(), 2);
    // A second wait gives a repeated start-up the chance to add the languages again, which would
    // raise the count above 2.
    ProgramWindows::settle(30);
    EXPECT_EQ(windows.form().cbLang->count(), 2);
}

TEST_F(MainWindow, ScanListsTheFilesAndCountsThemInTheHeader)
{
    const TempTree basic = testsupport::fixtures::basicTree();
    scanFolder(qt::displayText(basic.root()));
    EXPECT_EQ(form().Rows->count(), 3);
    EXPECT_EQ(fileColumn(), QStringLiteral("File (3)"));
    EXPECT_TRUE(form().btnScan->isEnabled());
    EXPECT_FALSE(form().btnStop->isEnabled());
    EXPECT_TRUE(form().btnDelete->isEnabled());
    // A scan that ran to its end leaves the stop flag at 0.
    EXPECT_EQ(bStop, 0);
}

TEST_F(MainWindow, ScanTrimsBlanksAndControlCharactersAroundTheFolder)
{
    tree.makeFile("a/thumbs.db", 1);
    scanFolder(QStringLiteral(" \t ") + qt::displayText(tree.root()) + QStringLiteral("  \n"));
    ASSERT_EQ(form().Rows->count(), 1);
    EXPECT_TRUE(testsupport::shownText(form(), 0, app::ListColumn::File).startsWith(qt::displayText(tree.root())));
}

TEST_F(MainWindow, ScanFindingNothingLeavesDeleteDisabled)
{
    tree.makeFile("a/other.db", 1);
    scanFolder(qt::displayText(tree.root()));
    // The zero in the header tells a finished scan without results from a scan that never ran.
    EXPECT_EQ(fileColumn(), QStringLiteral("File (0)"));
    EXPECT_FALSE(form().btnDelete->isEnabled());
}

TEST_F(MainWindow, ASecondScanEmptiesTheListFirst)
{
    tree.makeFile("a/thumbs.db", 1);
    scanFolder(qt::displayText(tree.root()));
    form().Rows->setStatus(0, QStringLiteral("Deleted!"));
    scanFolder(qt::displayText(tree.root()));
    ASSERT_EQ(form().Rows->count(), 1);
    EXPECT_EQ(testsupport::shownText(form(), 0, app::ListColumn::Status), QStringLiteral("Ready..."));
}

TEST_F(MainWindow, AFolderThatDoesNotExistShowsTheWarningAndChangesNothing)
{
    // A successful scan first, so that there is something to preserve: one row, its header and an
    // enabled Delete button.
    tree.makeFile("a/thumbs.db", 1);
    scanFolder(qt::displayText(tree.root()));
    const QString header = fileColumn();
    bStop = -1; // left over from an earlier Stop
    const std::string tooLong(5000, 'x');
    // Among these are an empty text, one that is empty once trimmed, a missing folder, a path that
    // is a file, and a name of 5000 characters, far beyond what Linux file systems accept.
    const QStringList badFolders{QString(),
                                 QStringLiteral("   "),
                                 qt::displayText(tree.path("missing")),
                                 qt::displayText(tree.path("a/thumbs.db")),
                                 QStringLiteral("/") + QString::fromStdString(tooLong),
                                 QString::fromUtf8("/tmp/\xEF\xBF\xBDnot-there")};
    for (const QString &folder : badFolders) {
        // A new catcher for each folder, so that seen() holds this folder's box alone. It has to
        // exist before the scan, which waits until the box is closed.
        MessageBoxCatcher boxes;
        scanFolder(folder);
        EXPECT_EQ(boxes.seen(), QStringList{kMissingFolder}) << folder.left(40).toStdString();
    }
    EXPECT_EQ(form().Rows->count(), 1);
    EXPECT_EQ(fileColumn(), header);
    // The -1 survives only if the folder is checked before the flag is reset for a new scan.
    EXPECT_EQ(bStop, -1);
    EXPECT_TRUE(form().btnDelete->isEnabled());
}

// The warning has no owner window, so the main window stays usable while it
// is shown; the command still ends only when the box is closed. Input goes
// through the window, as the display server delivers it.
TEST_F(MainWindow, TheMainWindowTakesInputWhileAWarningIsShown)
{
    tree.makeFile("a/thumbs.db", 1);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    // The native window handle is available only once the window has been created, so it is
    // fetched after show().
    QWindow *window = form().windowHandle();
    // Input sent to a QWindow uses window coordinates, so a control's centre has to be mapped to
    // the form.
    const auto centreOf = [this](const QWidget *control) { return control->mapTo(&form(), control->rect().center()); };
    QStringList seen;
    QString typed;
    // Starts at -1 so that a timer that never met the box can be told from a scan that found 0
    // rows.
    int rowsWhileShown = -1;
    QTimer whileShown;
    whileShown.setInterval(5);
    // The warning runs its own event loop inside scanFolder, so a timer is how the test gets to
    // act while it is open. Ticks that find no visible box do nothing and wait for the next one.
    QObject::connect(&whileShown, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box == nullptr || !box->isVisible())
                continue;
            // Stopped before any input is sent: the clicks and the inner scan handle events, and
            // another tick would enter this function again while the box is still visible.
            whileShown.stop();
            seen << box->text();
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(form().Edit1));
            // The click may have put the cursor in the middle of the text; End moves it behind the
            // last character, so that the typed letter is appended.
            QTest::keyClick(window, Qt::Key_End);
            QTest::keyClick(window, Qt::Key_A);
            typed = form().Edit1->text();
            // A valid folder replaces the bad one, so the inner scan finds its file instead of
            // raising a second warning.
            form().Edit1->setText(qt::displayText(tree.root()));
            // Starts a second scan while the first command still waits on its box. It has finished
            // by the time the click returns, so the row count can be read on the next line.
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(form().btnScan));
            rowsWhileShown = form().Rows->count();
            // Ends the box's event loop, which lets the outer scanFolder return.
            box->done(QMessageBox::Ok);
        }
    });
    whileShown.start();
    scanFolder(qt::displayText(tree.path("missing")));

    EXPECT_EQ(seen, QStringList{QStringLiteral("The directory to scan does not exist!")});
    EXPECT_EQ(typed.toStdString(), tree.path("missing") + "a");
    EXPECT_EQ(rowsWhileShown, 1);
}

TEST_F(MainWindow, StopEndsTheScanAndKeepsWhatWasFound)
{
    const TempTree many = testsupport::fixtures::manyFoldersTree(30);
    // The scan handles events before every entry, a timer at the first entry
    // after it falls due, so a zero timer looks at the list between any two
    // entries and clicks there.
    bool stopWasEnabled = false;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [this, &stopWasEnabled, &watcher] {
        // Acts at the third row, so the scan is well under way but far from its 30 folders.
        if (form().Rows->count() < 3)
            return;
        watcher.stop();
        // The button states are recorded now and checked after the scan, since they change back
        // when it ends.
        stopWasEnabled = form().btnStop->isEnabled() && !form().btnScan->isEnabled() && !form().btnDelete->isEnabled();
        QTest::mouseClick(form().btnStop, Qt::LeftButton);
    });
    watcher.start();
    scanFolder(qt::displayText(many.root()));
    EXPECT_TRUE(stopWasEnabled);
    // Exactly 3, not merely fewer than 30: the scan has to notice the flag before it adds another
    // row.
    EXPECT_EQ(form().Rows->count(), 3);
    // The list view's model must have the same rows, so what was found before the stop is also on
    // show.
    EXPECT_EQ(form().ListView1->model()->rowCount(), 3);
    EXPECT_EQ(fileColumn(), QStringLiteral("File (3)"));
    EXPECT_TRUE(form().btnDelete->isEnabled());
    EXPECT_NE(bStop, 0); // stays set until the next scan starts
}

TEST_F(MainWindow, ExitDuringAScanStopsItAndTheCommandStillFinishes)
{
    const TempTree many = testsupport::fixtures::manyFoldersTree(50, 1);
    form().show();
    // Queued before the scan begins; it runs when events are handled, which the scan does as it
    // goes along.
    QTimer::singleShot(0, &form(), [this] { form().Exit1->trigger(); });
    scanFolder(qt::displayText(many.root()));
    // How many rows were found before Exit depends on timing, so the test asks only for fewer than
    // 50 and compares the header with the actual count.
    EXPECT_LT(form().Rows->count(), 50);
    EXPECT_TRUE(form().btnScan->isEnabled());
    EXPECT_EQ(fileColumn(), QStringLiteral("File (%1)").arg(form().Rows->count()));
    EXPECT_FALSE(form().isVisible());
}

TEST_F(MainWindow, ExitSetsTheStopFlagEvenWithStopDisabledAndCloses)
{
    form().show();
    ASSERT_FALSE(form().btnStop->isEnabled());
    form().Exit1->trigger();
    // No scan is running and Stop is disabled, so the flag must come from Exit itself and not from
    // a click on Stop.
    EXPECT_NE(bStop, 0);
    EXPECT_FALSE(form().isVisible());
}

// With the sound wanted, a program folder without the sound file, or a
// machine without a sound device, gives a scan that plays nothing.
TEST(MainWindowSound, SoundAfterAScanIsSilentWithoutAFileOrDevice)
{
    // The attempt count tells the two silences apart: without the file playing is not even tried,
    // without a device it is tried once and fails.
    const struct {
        const char *name;
        bool soundFileShipped;
        int attemptsExpected;
    } cases[] = {
        {"no sound file beside the program", false, 0},
        {"no sound device", true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Besides the sound file, this folder holds an ALSA configuration that points the default
        // device at card 31. Opening it is expected to fail even on a machine with sound.
        TempTree program;
        if (c.soundFileShipped) {
            // The real sound file is copied, so that a failure to play comes from the device and
            // not from bad sound data.
            std::ifstream shipped(KESTRUNE_SOURCE_DIR "/sound/music-box-tolvern.wav", std::ios::binary);
            program.writeFile("sound/music-box-tolvern.wav",
                              {std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()});
        }
        ::setenv("ALSA_CONFIG_PATH", program.writeFile("asound.conf", "pcm.!default { type hw; card 31 }\n").c_str(),
                 1);
        std::vector<std::pair<platform::NativePath, bool>> attempts;
        // The observer keeps a reference to attempts, so it must be removed before that vector
        // goes out of scope at the end of the loop body.
        platform::observeSoundsForTesting(
            [&attempts](const platform::NativePath &file, bool played) { attempts.emplace_back(file, played); });

        const TempTree folder = testsupport::fixtures::basicTree();
        ProgramWindows windows(program.root());
        windows.form().CheckBox3->setChecked(true);
        windows.form().Edit1->setText(qt::displayText(folder.root()));
        QTest::mouseClick(windows.form().btnScan, Qt::LeftButton);

        platform::observeSoundsForTesting({});
        ::unsetenv("ALSA_CONFIG_PATH");
        // The missing sound must not affect the scan, which still lists its three files.
        EXPECT_EQ(windows.form().Rows->count(), 3);
        // Checked before the loop, which tests nothing when there are no attempts.
        ASSERT_EQ(attempts.size(), static_cast<std::size_t>(c.attemptsExpected));
        for (const auto &[file, played] : attempts) {
            EXPECT_EQ(file, program.path("sound/music-box-tolvern.wav"));
            EXPECT_FALSE(played);
        }
    }
}

// The Scan command plays the program's own sound when the setting is on, and
// nothing when it is off or the file is missing.
class SoundAfterScan : public ::testing::Test {
protected:
    void scan(TForm1 &form, bool soundWanted)
    {
        form.CheckBox3->setChecked(soundWanted);
        form.Edit1->setText(qt::displayText(folder.root()));
        QTest::mouseClick(form.btnScan, Qt::LeftButton);
    }
    platform::NativePath programWithSound()
    {
        program.writeFile("sound/music-box-tolvern.wav", testsupport::readAll(testsupport::kShippedSound));
        return program.root();
    }

    TempTree program;
    TempTree folder;
    TempTree alsa;
    testsupport::RecordingDevice device{alsa};
};

TEST_F(SoundAfterScan, PlaysThePhraseWhenWanted)
{
    folder.makeFile("thumbs.db", 10);
    const ProgramWindows windows(programWithSound());
    scan(windows.form(), true);
    EXPECT_EQ(windows.form().Rows->count(), 1);
    EXPECT_TRUE(testsupport::receivedExactly(
        device.played(), testsupport::dataChunkOf(testsupport::readAll(testsupport::kShippedSound))));
}

TEST_F(SoundAfterScan, StaysSilentWhenNotWanted)
{
    const ProgramWindows windows(programWithSound());
    scan(windows.form(), false);
    EXPECT_FALSE(device.heardAnything());
}

TEST_F(SoundAfterScan, AMissingSoundFileIsPassedOverInSilence)
{
    const ProgramWindows windows(program.root());
    const MessageBoxCatcher boxes;
    scan(windows.form(), true);
    EXPECT_FALSE(device.heardAnything());
    EXPECT_TRUE(boxes.seen().isEmpty());
    EXPECT_TRUE(windows.form().btnScan->isEnabled());
}

// A row's size text takes its decimal separator from the user's locale.
TEST(ResultListSizeText, TakesTheSeparatorOfTheUsersLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = localeFileSizeText(1536);
    QLocale::setDefault(before);
    EXPECT_EQ(german, QStringLiteral("1,5 KB"));
}

// The list keeps each row's path shortened to its cell, and must paint what
// the style paints from the whole path: paths of every length around the
// cell's width, in scripts of either direction, with combining marks, and
// again once the column is narrowed and widened (a path kept for the old
// width would show too much or too little).
class ResultListPaint : public MainWindow {
protected:
    // The list's pixels with the window's delegate and with a plain one.
    std::pair<QImage, QImage> paintedBothWays()
    {
        QTableView *list = form().ListView1;
        const QImage kept = list->viewport()->grab().toImage();
        QAbstractItemDelegate *delegate = list->itemDelegate();
        QStyledItemDelegate plain;
        list->setItemDelegate(&plain);
        const QImage whole = list->viewport()->grab().toImage();
        list->setItemDelegate(delegate);
        return {kept, whole};
    }
    void showRows(const std::vector<std::string> &names)
    {
        form().Rows->clear();
        for (const std::string &name : names)
            form().Rows->appendRow(platform::ListedFile{"/srv/photos/" + name + "/Thumbs.db", {}, {}, 0}, 4096,
                                   QStringLiteral("Ready..."), true);
        form().Rows->publishPendingRows();
    }
};

TEST_F(ResultListPaint, TheFileColumnShowsWhatTheStyleShowsOfTheWholePath)
{
    const std::vector<std::string> segments{"album", "Ärger öffentlich", "日本語", "עברית",
                                            "café",  "2024 summer",      "عربي"};
    form().show();
    QTableView *list = form().ListView1;
    const int rowsShown = std::max(1, list->viewport()->height() / list->verticalHeader()->defaultSectionSize());
    std::vector<std::string> names;
    std::string name;
    for (int length = 0; length < 60; ++length) {
        // One character more each row, through the width where the path
        // begins to be cut, then whole segments of every script.
        name += length < 40 ? std::string(1, static_cast<char>('a' + length % 26))
                            : "/" + segments[static_cast<std::size_t>(length) % segments.size()];
        names.push_back(name);
    }
    for (std::size_t first = 0; first < names.size(); first += static_cast<std::size_t>(rowsShown)) {
        showRows({names.begin() + static_cast<std::ptrdiff_t>(first),
                  names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), first + rowsShown))});
        for (const int width : {200, app::kListColumnWidths[0], 200}) {
            list->setColumnWidth(0, width);
            const auto [kept, whole] = paintedBothWays();
            EXPECT_EQ(kept, whole) << "rows from " << first << ", column " << width << " pixels wide";
        }
    }
}

} // namespace

namespace {

// Errors that a handler raises (a stored setting of the wrong type) reach the
// default error handling: a message box, and the program goes on.
TEST(MainWindowErrors, AStoredLanguageOfTheWrongTypeIsReportedAndTheWindowGoesOn)
{
    TempTree tree;
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(tree.path("config")));
    tree.writeFile("config/Norvasel/Kestrune.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                                   "[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\r\n"
                                                   "\"cbLang\"=dword:00000001\r\n");
    {
        MessageBoxCatcher boxes;
        ProgramWindows windows;
        ProgramWindows::settle(100);
        EXPECT_EQ(boxes.seen(), QStringList{QStringLiteral("Kestrune|Invalid data type for 'cbLang'")});
        EXPECT_FALSE(windows.form().Timer1->isActive());
        // The language start ended at the error: nothing was applied or stored.
        EXPECT_TRUE(core::CurrentLanguageFile().empty());
        EXPECT_EQ(windows.form().PageControl1->tabText(0), QStringLiteral("  Scanner "));
        EXPECT_NE(tree.readFile("config/Norvasel/Kestrune.reg").find("dword:00000001"), std::string::npos);
        // The window still works.
        tree.makeFile("scan/thumbs.db", 1);
        windows.form().Edit1->setText(qt::displayText(tree.path("scan")));
        QTest::mouseClick(windows.form().btnScan, Qt::LeftButton);
        EXPECT_EQ(windows.form().Rows->count(), 1);
    }
    qputenv("XDG_CONFIG_HOME", savedConfigHome);
}

} // namespace
