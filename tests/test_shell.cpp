// The result list's context menu, the folder picker and the hand-offs to the
// desktop: properties through a stand-in file manager on a private session
// bus, folders and web pages through a recording URL opener.

#include "qt/Desktop.h"
#include "qt/PathText.h"
#include "qt/Unit1.h"
#include "qt/Unit1Shell.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"

#include "BuildConfig.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <unistd.h>

namespace shelltest {

// Takes the place of the desktop's opener for files and web pages.
class UrlRecorder final : public QObject {
    Q_OBJECT

public:
    // Qt finds the handler by the name "open", so `open` has to stay a slot that takes one QUrl.
    // Its meta-object comes from the moc file included at the end.
    UrlRecorder()
    {
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Handlers are registered for the whole process, so they are taken back here; otherwise they
    // would reach beyond the test that owns the recorder. Two recorders must not overlap, since
    // the second replaces the first and the end of either clears the schemes.
    ~UrlRecorder() override
    {
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // In order of arrival and never cleared here. Tests that expect exactly one entry rely on the
    // fixture giving each of them a new recorder.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }

private:
    // One list for both registering and unregistering keeps the two in step. A URL with another
    // scheme would not be recorded but go on to the desktop's real opener.
    static QStringList schemes() { return {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")}; }
};

} // namespace shelltest

using shelltest::UrlRecorder;
using testsupport::MessageBoxCatcher;
using testsupport::ProgramWindows;
using testsupport::TempTree;

namespace {

// A session bus of the tests' own. Its configuration names no service
// folders, so nothing is started on demand: only the stand-in answers.
class PrivateSessionBus final : public ::testing::Environment {
public:
    // GoogleTest runs this once, before the first test. The steps build on each other: write the
    // configuration, start the daemon, read the address it prints, export it, connect. A fatal
    // failure here keeps the tests from running at all.
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        const QString config = folder_.filePath(QStringLiteral("session.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(folder_.path())
                       .toUtf8());
        // Closing flushes the buffered text; the daemon started next has to find the whole
        // configuration on disk.
        file.close();

        // `--print-address` puts the address on standard output, where nextLine() picks it up.
        // `--nofork` keeps the daemon the very process that was started, so `daemon_` stands for
        // it and not for a parent that has already left.
        daemon_.emplace("dbus-daemon", std::vector<std::string>{"--config-file=" + config.toStdString(),
                                                                "--print-address", "--nofork"});
        ASSERT_TRUE(daemon_->started()) << "dbus-daemon is needed for these tests";
        const std::optional<std::string> address = daemon_->nextLine();
        ASSERT_TRUE(address) << "dbus-daemon gave no address";
        // Qt connects to the session bus on first use, which comes after this.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(*address).trimmed());
        // Qt keeps this first session bus connection for the rest of the process, so a failure
        // here could not be made good later by changing the variable.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    void TearDown() override { daemon_.reset(); }

private:
    // Declared before `daemon_` and so destroyed after it: the folder with the socket and the
    // configuration outlasts the daemon object.
    QTemporaryDir folder_;
    std::optional<testsupport::RunningChild> daemon_;
};

// The variable exists for its initializer, which registers the environment before main() runs and
// thus before the tests start. GoogleTest takes ownership of the object, so nothing here may
// delete it.
[[maybe_unused]] ::testing::Environment *const privateSessionBus =
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// The stand-in file manager, running while the object lives.
class FileManagerStandIn {
public:
    // Waits for the line "ready" before returning, so that a test does not call a service that is
    // still starting. ASSERT_* cannot be used in a constructor, hence EXPECT_*: a failed start is
    // reported, but the test body still runs.
    explicit FileManagerStandIn(const std::vector<std::string> &arguments = {})
        : process_(KESTRUNE_FILE_MANAGER_STANDIN, arguments)
    {
        EXPECT_TRUE(process_.started());
        EXPECT_EQ(nextLine(), "ready");
    }
    // The object stands for one running process and its output, which two copies could not share.
    FileManagerStandIn(const FileManagerStandIn &) = delete;
    FileManagerStandIn &operator=(const FileManagerStandIn &) = delete;

    // Every call received since the last look. A marker call of our own goes
    // last over the same bus, so once it is seen, nothing earlier is missing.
    QStringList callsSinceLastLook()
    {
        QDBusMessage marker = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
        marker << QStringList{QStringLiteral("marker")} << QString();
        QDBusConnection::sessionBus().call(marker);
        QStringList calls;
        for (QString line = nextLine(); line != QLatin1String("ShowFolders marker |"); line = nextLine()) {
            // A null string means that no line came. It differs from the marker's line, so without
            // this break the loop would go on asking for lines without end.
            if (line.isNull())
                break;
            calls << line;
        }
        return calls;
    }

private:
    // Turns a line that does not come into a test failure and a null string, so callers need no
    // optional but have to check isNull() when they loop.
    QString nextLine()
    {
        const std::optional<std::string> line = process_.nextLine();
        if (!line) {
            ADD_FAILURE() << "the stand-in file manager said nothing";
            return {};
        }
        return QString::fromStdString(*line);
    }

    testsupport::RunningChild process_;
};

// Test cases print as their names, which keeps the listed test names short.
template <typename Case>
requires requires(const Case &testCase)
{
    // Limits the template to types with a `name`; others keep GoogleTest's own printing.
    // GoogleTest finds PrintTo through the namespace of the printed type, so this has to stay in
    // the same namespace as the case structs.
    testCase.name;
}
void PrintTo(const Case &testCase, std::ostream *out)
{
    *out << testCase.name;
}

// The bytes a file:// URL names.
QByteArray pathOfFileUrl(const QString &url)
{
    EXPECT_TRUE(url.startsWith(QLatin1String("file:///"))) << url.toStdString();
    return QByteArray::fromPercentEncoding(url.mid(7).toLatin1());
}

// The helpers are public because the `arrange` functions of FocusCase call them from outside the
// class; the data members stay protected.
class ShellActionsTest : public ::testing::Test {
public:
    TForm1 &form() const { return windows_.form(); }

    // Rows are numbered from 0 in the order of these calls. Pending rows are published at once, so
    // that a test can select or focus the new row right away. The path is passed on as it stands,
    // so it may be relative or name a file that has been deleted.
    void addRow(const platform::NativePath &path) const
    {
        form().Rows->appendRow(platform::ListedFile{path, {}, {}, 0}, 1, QStringLiteral("Ready..."), true);
        form().Rows->publishPendingRows();
    }
    // QTableView's selectRow also makes the row the current one, so afterwards it is both focused
    // and selected, which is what the file commands ask for.
    void selectRow(int row) const { form().ListView1->selectRow(row); }
    // Moves the keyboard focus to the row without selecting it.
    void focusRowOnly(int row) const
    {
        // `NoUpdate` leaves an existing selection alone: after selectRow(0), a call for row 1
        // gives row 0 selected and row 1 current.
        form().ListView1->selectionModel()->setCurrentIndex(form().Rows->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    // The right-click on the list, as the window receives it.
    void rightClickList() const
    {
        const QPoint where(10, 10);
        // The event carries the position twice, relative to the viewport and on the screen.
        // sendEvent() delivers it before returning, so the menu's handler has run by the next
        // line.
        QContextMenuEvent click(QContextMenuEvent::Mouse, where, form().ListView1->viewport()->mapToGlobal(where));
        QApplication::sendEvent(form().ListView1->viewport(), &click);
        // Closes the popup so that it does not stay open over the rest of the test. The items keep
        // the enabled states they got on opening, and those are what the tests read.
        form().PopupMenu1->close();
    }

protected:
    // Members are destroyed in reverse order, so the temporary files outlast the windows that list
    // them.
    TempTree tree_;
    ProgramWindows windows_;
    UrlRecorder opener_;
    MessageBoxCatcher boxes_;
};

// --- The context menu's enabled items -------------------------------------

enum class RowKind { File, DeletedFile, Folder, DanglingLink };

// `selected` is an index into `rows`, or none for no selection. `listItemsEnabled` is expected of
// the select and unselect commands, `fileItemsEnabled` of the two commands that need a file.
struct MenuCase {
    const char *name;
    std::vector<RowKind> rows;
    std::optional<int> selected;
    bool listItemsEnabled;
    bool fileItemsEnabled;
};

class ContextMenuTest : public ShellActionsTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ContextMenuTest, EnablesItemsFromRowsAndSelectedFile)
{
    const MenuCase &test = GetParam();
    for (std::size_t i = 0; i < test.rows.size(); ++i) {
        // Gives each row a folder of its own, f0/, f1/ and so on, so that all rows can carry the
        // same file name without clashing.
        const std::string folder = "f" + std::to_string(i) + "/";
        switch (test.rows[i]) {
        case RowKind::File:
            addRow(tree_.makeFile(folder + "thumbs.db", 1));
            break;
        case RowKind::DeletedFile: {
            const platform::NativePath path = tree_.makeFile(folder + "thumbs.db", 1);
            // Only the file goes and its folder stays, so the case shows that the items depend on
            // the file itself, even the one that opens the folder.
            ASSERT_EQ(::unlink(path.c_str()), 0);
            addRow(path);
            break;
        }
        case RowKind::Folder:
            addRow(tree_.makeFolder(folder + "thumbs.db"));
            break;
        case RowKind::DanglingLink:
            // The link itself exists but its target does not. The expected disabled items
            // therefore need a check that follows the link.
            addRow(tree_.makeLink(folder + "thumbs.db", "gone"));
            break;
        }
    }
    if (test.selected)
        selectRow(*test.selected);

    rightClickList();

    EXPECT_EQ(form().SelectAllItems1->isEnabled(), test.listItemsEnabled);
    EXPECT_EQ(form().DeselectAllItems1->isEnabled(), test.listItemsEnabled);
    EXPECT_EQ(form().Showfileinformation1->isEnabled(), test.fileItemsEnabled);
    EXPECT_EQ(form().Opencontainingfolder1->isEnabled(), test.fileItemsEnabled);
}

// The two-row cases mirror each other: in SelectedFileExists row 0 is deleted and the selected row
// 1 exists, in SelectedFileDeleted it is the other way round. Looking at row 0 instead of the
// selected row would fail both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContextMenuTest,
    ::testing::Values(MenuCase{"EmptyList", {}, std::nullopt, false, false},
                      MenuCase{"RowsNoneSelected", {RowKind::File, RowKind::File}, std::nullopt, true, false},
                      MenuCase{"SelectedFileExists", {RowKind::DeletedFile, RowKind::File}, 1, true, true},
                      MenuCase{"SelectedFileDeleted", {RowKind::File, RowKind::DeletedFile}, 1, true, false},
                      MenuCase{"SelectedPathIsFolder", {RowKind::Folder}, 0, true, false},
                      MenuCase{"SelectedLinkDangles", {RowKind::DanglingLink}, 0, true, false}),
    [](const ::testing::TestParamInfo<MenuCase> &testCase) { return std::string(testCase.param.name); });

// A menu opened on an empty list, then rows added: the states follow the rows
// of the moment the menu opens, not those of an earlier opening.
TEST_F(ShellActionsTest, MenuStatesAreWorkedOutAtEveryOpening)
{
    rightClickList();
    // Guards the meaning of the test: were the item enabled already, finding it enabled after the
    // second opening would prove nothing.
    ASSERT_FALSE(form().SelectAllItems1->isEnabled());
    addRow(tree_.makeFile("thumbs.db", 1));
    selectRow(0);
    rightClickList();
    EXPECT_TRUE(form().SelectAllItems1->isEnabled());
    EXPECT_TRUE(form().Showfileinformation1->isEnabled());
}

TEST_F(ShellActionsTest, SelectAllAndUnselectAllChangeOnlyCheckBoxes)
{
    for (const char *name : {"a/thumbs.db", "b/thumbs.db", "c/thumbs.db"})
        addRow(tree_.makeFile(name, 1));
    // Row 1 is unchecked beforehand, so that the select command has at least one box to change.
    // Rows 0 and 2 get statuses of their own, so that a command resetting the status column would
    // be noticed.
    form().Rows->setChecked(1, false);
    form().Rows->setStatus(0, QStringLiteral("Deleted!"));
    form().Rows->setStatus(2, QStringLiteral("Failed to delete..."));
    const QStringList statuses{QStringLiteral("Deleted!"), QStringLiteral("Ready..."),
                               QStringLiteral("Failed to delete...")};

    form().SelectAllItems1->trigger();
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(form().Rows->isChecked(row)) << row;
        EXPECT_EQ(testsupport::shownText(form(), row, app::ListColumn::Status), statuses[row]) << row;
    }
    form().DeselectAllItems1->trigger();
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(form().Rows->isChecked(row)) << row;
        EXPECT_EQ(testsupport::shownText(form(), row, app::ListColumn::Status), statuses[row]) << row;
    }
    // Neither command may remove rows, whatever their status.
    EXPECT_EQ(testsupport::rowCaptions(form()).size(), 3);
}

// --- View File Information --------------------------------------------------

struct PropertiesCase {
    const char *name;
    std::string relativePath; // inside the temporary tree
    const char *urlTail;      // the URL after the tree's own folder
};

class FilePropertiesTest : public ShellActionsTest, public ::testing::WithParamInterface<PropertiesCase> {};

TEST_P(FilePropertiesTest, AsksFileManagerForExactFileUrl)
{
    const PropertiesCase &test = GetParam();
    FileManagerStandIn fileManager;
    // Row 0 is a decoy: a command that took the first row instead of the selected one would send a
    // URL with `other/`.
    addRow(tree_.makeFile("other/thumbs.db", 1));
    const platform::NativePath path = tree_.makeFile(test.relativePath, 1);
    addRow(path);
    selectRow(1);

    form().Showfileinformation1->trigger();

    const QStringList calls = fileManager.callsSinceLastLook();
    ASSERT_EQ(calls.size(), 1) << calls.join(QLatin1Char('\n')).toStdString();
    // The tree's root goes in unescaped, so its path must hold no character that a URL would
    // escape. It already ends in a slash, hence none before `urlTail`.
    const QString expectedUrl =
        QStringLiteral("file://") + QString::fromStdString(tree_.root()) + QLatin1String(test.urlTail);
    EXPECT_EQ(calls.first(), QStringLiteral("ShowItemProperties ") + expectedUrl + QStringLiteral(" |"));
    // Checks the test's own data: decoding the expected URL has to give back the bytes of the path
    // created, for example `a%20b%23c%25d` gives `a b#c%d`.
    EXPECT_EQ(pathOfFileUrl(expectedUrl).toStdString(), path);
    EXPECT_TRUE(boxes_.seen().isEmpty());
}

// Unescaped, `#` would begin a fragment, `?` a query and `%` an escape, and the path would be cut
// or changed. The bytes FF FE are not valid UTF-8, so they would be lost if the path were
// converted to text on the way.
INSTANTIATE_TEST_SUITE_P(
    Names, FilePropertiesTest,
    ::testing::Values(PropertiesCase{"Plain", "plain/thumbs.db", "plain/thumbs.db"},
                      PropertiesCase{"BlankHashPercent", "a b#c%d/Thumbs.db", "a%20b%23c%25d/Thumbs.db"},
                      PropertiesCase{"NotUtf8", "bad\xff\xfe/thumbs.db", "bad%FF%FE/thumbs.db"},
                      PropertiesCase{"Utf8", "caf\xc3\xa9?/thumbs.db", "caf%C3%A9%3F/thumbs.db"}),
    [](const ::testing::TestParamInfo<PropertiesCase> &testCase) { return std::string(testCase.param.name); });

struct AnswerCase {
    const char *name;
    std::optional<std::vector<std::string>> standIn; // its arguments; none: not running
    bool fileExists;
    bool expectedResult;
    int expectedCalls;
};

class PropertiesAnswerTest : public ShellActionsTest, public ::testing::WithParamInterface<AnswerCase> {};

// Calls app::ShowFileProperties directly, since the menu command gives no result to compare. A
// call that was received may still count as failed, as in ErrorReply; for FileGone no call may go
// out at all.
TEST_P(PropertiesAnswerTest, ResultFollowsFileManagersAnswerWithoutMessages)
{
    const AnswerCase &test = GetParam();
    std::optional<FileManagerStandIn> fileManager;
    if (test.standIn)
        fileManager.emplace(*test.standIn);
    const platform::NativePath path = tree_.makeFile("thumbs.db", 1);
    if (!test.fileExists) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }

    QtDesktopShell desktop;
    EXPECT_EQ(app::ShowFileProperties(desktop, path), test.expectedResult);

    if (fileManager) {
        EXPECT_EQ(fileManager->callsSinceLastLook().size(), test.expectedCalls);
    }
    // Runs the event loop for a moment, so that a message box opened with a delay would still be
    // caught.
    QTest::qWait(20);
    EXPECT_TRUE(boxes_.seen().isEmpty()) << boxes_.seen().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertiesAnswerTest,
                         ::testing::Values(AnswerCase{"Accepted", std::vector<std::string>{}, true, true, 1},
                                           AnswerCase{"ErrorReply", std::vector<std::string>{"--fail"}, true, false, 1},
                                           AnswerCase{"NoFileManagerOnBus", std::nullopt, true, false, 0},
                                           AnswerCase{"FileGone", std::vector<std::string>{}, false, false, 0}),
                         [](const ::testing::TestParamInfo<AnswerCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

// --- Open Containing Folder -------------------------------------------------

TEST_F(ShellActionsTest, OpenContainingFolderOpensFolderWithTrailingSlash)
{
    const platform::NativePath path = tree_.makeFile("a b#\xff/thumbs.db", 1);
    addRow(path);
    selectRow(0);

    form().Opencontainingfolder1->trigger();

    ASSERT_EQ(opener_.opened.size(), 1);
    // The fully encoded form keeps the byte FF visible as `%FF`. The folder `a b#` followed by
    // that byte becomes `a%20b%23%FF/`, with the closing slash that marks a folder.
    const QString url = opener_.opened.first().toString(QUrl::FullyEncoded);
    EXPECT_EQ(url, QStringLiteral("file://") + QString::fromStdString(tree_.root()) + QStringLiteral("a%20b%23%FF/"));
    EXPECT_EQ(pathOfFileUrl(url).toStdString(), tree_.root() + "a b#\xff/");
}

TEST_F(ShellActionsTest, OpenContainingFolderOfRemovedFolderDoesNothing)
{
    const platform::NativePath path = tree_.makeFile("gone/thumbs.db", 1);
    addRow(path);
    selectRow(0);
    // The file has to go first, as rmdir() removes only an empty folder. The row stays selected in
    // the list although its folder is gone.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::rmdir(tree_.path("gone").c_str()), 0);

    form().Opencontainingfolder1->trigger();

    EXPECT_TRUE(opener_.opened.isEmpty());
}

// A folder typed as a relative path gives rows with relative paths; the
// folder opened is still the one that was scanned.
TEST_F(ShellActionsTest, RelativeRowPathOpensFolderBelowCurrentFolder)
{
    tree_.makeFile("rel/thumbs.db", 1);
    // The current folder belongs to the whole process, so it is remembered here and put back right
    // after the command, before the assertion that could leave the test early.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(tree_.root())));
    addRow("rel/thumbs.db");
    selectRow(0);

    form().Opencontainingfolder1->trigger();
    QDir::setCurrent(previous);

    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_EQ(opener_.opened.first().toString(QUrl::FullyEncoded),
              QStringLiteral("file://") + QString::fromStdString(tree_.root()) + QStringLiteral("rel/"));
}

// --- Which row the file commands act on -------------------------------------

struct FocusCase {
    const char *name;
    std::function<void(ShellActionsTest &)> arrange;
    bool acts;
};

class FocusedRowTest : public ShellActionsTest, public ::testing::WithParamInterface<FocusCase> {};

// The menu is not opened here, so the states it would set on its items play no part: the commands
// themselves have to check the row. Both are triggered each time, so they are held to the same
// rule.
TEST_P(FocusedRowTest, FileCommandsActOnlyOnFocusedSelectedRow)
{
    FileManagerStandIn fileManager;
    addRow(tree_.makeFile("first/thumbs.db", 1));
    addRow(tree_.makeFile("second/thumbs.db", 1));
    GetParam().arrange(*this);

    form().Showfileinformation1->trigger();
    form().Opencontainingfolder1->trigger();

    const QStringList calls = fileManager.callsSinceLastLook();
    // An empty list is firm evidence, since callsSinceLastLook() has waited for its marker: a call
    // sent earlier would have been printed before it.
    if (!GetParam().acts) {
        EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(opener_.opened.isEmpty());
        return;
    }
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls.first().contains(QLatin1String("/second/thumbs.db"))) << calls.first().toStdString();
    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_TRUE(opener_.opened.first().path().endsWith(QLatin1String("/second/")));
}

// In FocusMovedOffSelectedRow row 0 is selected and row 1 is current. Neither may be acted on,
// because focus and selection have to meet in the same row.
INSTANTIATE_TEST_SUITE_P(
    Cases, FocusedRowTest,
    ::testing::Values(FocusCase{"NoRowFocused", [](ShellActionsTest &) {}, false},
                      FocusCase{"FocusedNotSelected", [](ShellActionsTest &test) { test.focusRowOnly(1); }, false},
                      FocusCase{"FocusMovedOffSelectedRow",
                                [](ShellActionsTest &test) {
                                    test.selectRow(0);
                                    test.focusRowOnly(1);
                                },
                                false},
                      FocusCase{"FocusedAndSelected", [](ShellActionsTest &test) { test.selectRow(1); }, true}),
    [](const ::testing::TestParamInfo<FocusCase> &testCase) { return std::string(testCase.param.name); });

// --- Web pages ----------------------------------------------------------------

struct LinkCase {
    const char *name;
    std::function<void(TForm1 &)> use;
    const char *expectedUrl;
};

class WebLinkTest : public ShellActionsTest, public ::testing::WithParamInterface<LinkCase> {};

// Exactly one URL is expected, so a control wired twice would fail as well as one that opens the
// wrong page.
TEST_P(WebLinkTest, OpensPageInBrowser)
{
    GetParam().use(form());
    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_EQ(opener_.opened.first(), QUrl(QString::fromUtf8(GetParam().expectedUrl)));
}

// Each page can be reached in two ways, by a mouse click on a control in the header and by a menu
// action, and both have to lead to the same address.
INSTANTIATE_TEST_SUITE_P(
    Controls, WebLinkTest,
    ::testing::Values(
        LinkCase{"HeaderLink", [](TForm1 &form) { QTest::mouseClick(form.Label2, Qt::LeftButton); },
                 buildconfig::kWebsiteUrl},
        LinkCase{"VisitOurWebsite", [](TForm1 &form) { form.Visitourwebsite1->trigger(); }, buildconfig::kWebsiteUrl},
        LinkCase{"HeaderPicture", [](TForm1 &form) { QTest::mouseClick(form.Image2, Qt::LeftButton); },
                 buildconfig::kSocialPageUrl},
        LinkCase{"FollowUs", [](TForm1 &form) { form.FollowusonFacebook1->trigger(); }, buildconfig::kSocialPageUrl}),
    [](const ::testing::TestParamInfo<LinkCase> &testCase) { return std::string(testCase.param.name); });

// --- The folder picker ---------------------------------------------------------

// What the picker showed when it opened.
struct PickerSeen {
    QString title;
    QString startFolder;
    // True when both settings hold: the dialog's mode picks a folder and its list shows folders
    // only.
    bool foldersOnly = false;
};

// Answers the next folder picker that opens: picks `choice`, or cancels when
// there is none.
class PickerAnswer {
public:
    // Has to be created before the picker is opened: the picker holds up the code that opened it,
    // so the answer can come only from a timer served by the dialog's own event loop. It looks
    // every 10 ms until a visible dialog turns up.
    explicit PickerAnswer(std::optional<QString> choice)
        : choice_(std::move(choice))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    // Empty until a picker has been found, so a test can tell "none opened" from a picker with
    // unexpected contents.
    const std::optional<PickerSeen> &seen() const { return seen_; }

private:
    void answer()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (dialog == nullptr || !dialog->isVisible())
                continue;
            // Stopped before the dialog is answered, so that a further tick cannot answer it again
            // or touch another picker.
            timer_.stop();
            // Taken before the answer, because setDirectory() below replaces the start folder that
            // the test wants to see.
            seen_ = PickerSeen{dialog->windowTitle(), dialog->directory().absolutePath(),
                               dialog->fileMode() == QFileDialog::Directory &&
                                   dialog->testOption(QFileDialog::ShowDirsOnly)};
            if (!choice_) {
                dialog->reject();
                return;
            }
            // Nothing is selected in the list, and in folder mode the dialog then answers with the
            // folder it is showing, so going to the folder is enough to choose it.
            dialog->setDirectory(*choice_);
            static_cast<QDialog *>(dialog)->accept(); // the file dialog's own accept, as its OK button runs it
            return;
        }
    }

    std::optional<QString> choice_;
    std::optional<PickerSeen> seen_;
    // Declared last and so destroyed first: no tick can reach `choice_` or `seen_` after they are
    // gone.
    QTimer timer_;
};

// HOME points into the temporary tree while the object lives.
class HomeFolder {
public:
    // The initializer saves the old value before the body overwrites it. The environment is shared
    // by the whole process, so the destructor has to put it back for later tests.
    explicit HomeFolder(const platform::NativePath &home)
        : previous_(qgetenv("HOME"))
    {
        qputenv("HOME", QByteArray::fromStdString(home));
    }
    HomeFolder(const HomeFolder &) = delete;
    HomeFolder &operator=(const HomeFolder &) = delete;
    ~HomeFolder() { qputenv("HOME", previous_); }

private:
    QByteArray previous_;
};

// A case without a `choice` cancels the picker, and the box then has to keep the text it had.
struct PickerCase {
    const char *name;
    bool desktopExists;
    std::optional<std::string> choice; // relative to the tree; "/" for the root
    QString expectedEdit1;             // "{tree}" stands for the tree's folder
};

class FolderPickerTest : public ShellActionsTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(FolderPickerTest, FillsFolderBoxFromPicker)
{
    const PickerCase &test = GetParam();
    const platform::NativePath home = tree_.makeFolder("home");
    if (test.desktopExists)
        tree_.makeFolder("home/Desktop");
    tree_.makeFolder("chosen folder");
    // The window was built by the fixture before HOME changes here, so the expected start folder
    // comes out only if it is looked up when the picker opens.
    const HomeFolder homeFolder(home);
    const QString tree = QString::fromStdString(tree_.root());
    form().Edit1->setText(QStringLiteral("/typed/before/"));

    std::optional<QString> choice;
    // `tree` ends in a slash, so a relative choice can simply be appended. The root folder lies
    // outside the tree and is passed through as it is.
    if (test.choice)
        choice = *test.choice == "/" ? QStringLiteral("/") : tree + QString::fromStdString(*test.choice);
    PickerAnswer picker(choice);
    // Returns once the picker has been answered, so what it showed and the new text can be checked
    // directly afterwards.
    form().Button1->click();

    ASSERT_TRUE(picker.seen().has_value()) << "no folder picker opened";
    EXPECT_EQ(picker.seen()->title, QStringLiteral("Select a folder"));
    // Without a Desktop folder the picker falls back to the home folder itself.
    EXPECT_EQ(picker.seen()->startFolder,
              QString::fromStdString(home) + (test.desktopExists ? QStringLiteral("/Desktop") : QString()));
    EXPECT_TRUE(picker.seen()->foldersOnly);
    // The slash is part of the replaced text because `tree` brings its own; replacing `{tree}`
    // alone would leave two. The replacement works on a copy, as the case is constant.
    EXPECT_EQ(form().Edit1->text(), QString(test.expectedEdit1).replace(QStringLiteral("{tree}/"), tree));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderPickerTest,
    ::testing::Values(PickerCase{"Cancelled", true, std::nullopt, QStringLiteral("/typed/before/")},
                      PickerCase{"FolderChosen", true, "chosen folder", QStringLiteral("{tree}/chosen folder")},
                      PickerCase{"RootChosenNoDesktop", false, "/", QStringLiteral("/")}),
    [](const ::testing::TestParamInfo<PickerCase> &testCase) { return std::string(testCase.param.name); });

// The desktop's pickers answer with a URL; a name that is not UTF-8 keeps
// its bytes there, percent-encoded.
struct PickedUrlCase {
    const char *name;
    QByteArray url;
    std::optional<platform::NativePath> path;
};

class PickedUrlTest : public ::testing::TestWithParam<PickedUrlCase> {};

TEST_P(PickedUrlTest, GivesTheFoldersExactBytes)
{
    EXPECT_EQ(qt::localFolderPath(QUrl::fromEncoded(GetParam().url)), GetParam().path);
}

// A closing slash is dropped except for the root, which consists of nothing else. `%E9` alone is
// not UTF-8 and has to stay the one byte E9, while `%23%25` becomes `#%`. An empty URL, as after
// cancelling, and one that is not local both give no path.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickedUrlTest,
    ::testing::Values(PickedUrlCase{"Root", "file:///", "/"},
                      PickedUrlCase{"TrailingSlashDropped", "file:///home/ann/Pictures/", "/home/ann/Pictures"},
                      PickedUrlCase{"Latin1Byte", "file:///mnt/usb/caf%E9", "/mnt/usb/caf\xE9"},
                      PickedUrlCase{"Utf8AndReservedCharacters", "file:///a%20b/%23%25/caf%C3%A9",
                                    "/a b/#%/caf\xC3\xA9"},
                      PickedUrlCase{"Cancelled", "", std::nullopt},
                      PickedUrlCase{"NotLocal", "sftp://host/folder", std::nullopt}),
    [](const ::testing::TestParamInfo<PickedUrlCase> &testCase) { return std::string(testCase.param.name); });

// A folder put into the folder box (by the picker, or at start-up) is scanned
// by its bytes while the box shows it, even when its name is not UTF-8 and so
// shows replacement marks; once the user types another folder, that counts.
TEST_F(ShellActionsTest, FolderBoxKeepsThePutFoldersBytesUntilTheTextChanges)
{
    const platform::NativePath picked = tree_.makeFolder("caf\xE9 photos");
    tree_.makeFile("caf\xE9 photos/thumbs.db", 1);
    tree_.makeFile("typed/thumbs.db", 1);
    form().showFolderInFolderBox(picked);
    // Shows that the box's text has lost the byte E9. Turned back into a path, the replacement
    // mark would be the bytes EF BF BD and name a folder that does not exist, so the scan below
    // must use the remembered bytes.
    EXPECT_TRUE(form().Edit1->text().contains(QChar::ReplacementCharacter));

    form().btnScan->click();
    // One row means that just the picked folder was scanned, as `typed/` holds a thumbs.db too.
    // The same count after the second scan shows that the new results replace the old ones.
    ASSERT_EQ(form().Rows->count(), 1);
    EXPECT_EQ(form().Rows->listedFile(0).path, picked + "/thumbs.db");

    // Stands in for the user's typing: once the text differs, the remembered folder no longer
    // counts and the path comes from the text.
    form().Edit1->setText(qt::displayText(tree_.path("typed")));
    form().btnScan->click();
    ASSERT_EQ(form().Rows->count(), 1);
    EXPECT_EQ(form().Rows->listedFile(0).path, tree_.path("typed/thumbs.db"));
    EXPECT_TRUE(boxes_.seen().isEmpty());
}

} // namespace

#include "test_shell.moc"
