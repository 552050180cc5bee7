// The Delete command: the delete run and RemoveFile on their own over a plain
// list of rows, and through the real window: scan a tree, tick rows, press
// Delete, and check the files, the statuses and everything else on disk.

#include "core/DeleteRun.h"
#include "core/FileRemoval.h"
#include "core/TextLookup.h"
#include "platform/FileOps.h"
#include "platform/posix/UniqueFd.h"
#include "qt/PathText.h"
#include "qt/Unit1.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::MessageBoxCatcher;
using testsupport::ProgramWindows;
using testsupport::TempTree;

namespace {

const QString kReady = QStringLiteral("Ready...");
const QString kDeleted = QStringLiteral("Deleted!");
const QString kFailed = QStringLiteral("Failed to delete...");

bool nameExists(const platform::NativePath &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Everything below a folder, by relative path: kind, permissions and a digest
// of the content; links by their target, never followed.
void describeTree(const platform::NativePath &folder, const std::string &prefix,
                  std::map<std::string, std::string> &out)
{
    DIR *directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(directory);
    for (const std::string &name : names) {
        const platform::NativePath full = folder + "/" + name;
        struct stat info {};
        if (::lstat(full.c_str(), &info) != 0)
            continue;
        const std::string mode = std::to_string(info.st_mode & 07777);
        if (S_ISLNK(info.st_mode)) {
            char target[4096] = {};
            const ssize_t length = ::readlink(full.c_str(), target, sizeof target - 1);
            out[prefix + name] = "link " + std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        } else if (S_ISDIR(info.st_mode)) {
            out[prefix + name] = "folder " + mode;
            describeTree(full, prefix + name + "/", out);
        } else {
            std::ifstream in(full, std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            out[prefix + name] =
                "file " + mode + " " +
                QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Sha256)
                    .toHex()
                    .toStdString();
        }
    }
}

std::map<std::string, std::string> treeSnapshot(const TempTree &tree)
{
    std::map<std::string, std::string> snapshot;
    describeTree(tree.root().substr(0, tree.root().size() - 1), "", snapshot);
    return snapshot;
}

// A folder in which no name can be added, renamed or removed while the object
// lives: immutable for root, without write permission for anyone else.
class UnchangeableFolder {
public:
    explicit UnchangeableFolder(platform::NativePath folder)
        : folder_(std::move(folder))
    {
        if (::geteuid() == 0) {
            const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0)
                ::close(fd);
        } else {
            ::chmod(folder_.c_str(), 0555);
        }
    }
    ~UnchangeableFolder()
    {
        if (immutable_) {
            const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(folder_.c_str(), 0755);
    }
    UnchangeableFolder(const UnchangeableFolder &) = delete;
    UnchangeableFolder &operator=(const UnchangeableFolder &) = delete;

    // False where this filesystem or these rights do not allow it.
    bool works() const
    {
        const platform::NativePath probe = folder_ + "/probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    platform::NativePath folder_;
    bool immutable_ = false;
};

std::string settingName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "PermanentDelete" : "PlainDelete";
}

// Counts the writes of wipes while it lives.
class WriteCounter {
public:
    WriteCounter()
    {
        platform::observeFileEventsForTesting(
            [this](platform::FileEvent event, std::uint64_t, std::span<const unsigned char>) {
                writes_ += event == platform::FileEvent::Write ? 1 : 0;
            });
    }
    ~WriteCounter() { platform::observeFileEventsForTesting({}); }
    WriteCounter(const WriteCounter &) = delete;
    WriteCounter &operator=(const WriteCounter &) = delete;
    int writes() const { return writes_; }

private:
    int writes_ = 0;
};

// --- the delete run without a window ------------------------------------------

// A plain list of rows. Any access to a row that does not exist is a failure.
class FakeRows final : public DeleteRows {
public:
    struct Row {
        platform::ListedFile listed;
        bool checked = true;
        std::optional<DeleteOutcome> outcome;
    };

    void add(const platform::NativePath &path, bool checked = true)
    {
        rows.push_back({testsupport::listedAsScanned(path), checked, std::nullopt});
    }

    int count() const override { return static_cast<int>(rows.size()); }
    bool isChecked(int row) const override { return at(row).checked; }
    platform::ListedFile listedFile(int row) const override
    {
        ++filesAsked;
        return at(row).listed;
    }
    void setOutcome(int row, DeleteOutcome outcome) override { const_cast<Row &>(at(row)).outcome = outcome; }

    std::vector<std::optional<DeleteOutcome>> outcomes() const
    {
        std::vector<std::optional<DeleteOutcome>> all;
        for (const Row &row : rows)
            all.push_back(row.outcome);
        return all;
    }

    std::vector<Row> rows;
    mutable int filesAsked = 0;

private:
    const Row &at(int row) const
    {
        static const Row none;
        if (row < 0 || row >= count()) {
            ADD_FAILURE() << "row " << row << " reached with " << count() << " rows";
            return none;
        }
        return rows[static_cast<std::size_t>(row)];
    }
};

using Outcomes = std::vector<std::optional<DeleteOutcome>>;
constexpr auto kGone = DeleteOutcome::Deleted;
constexpr auto kStays = DeleteOutcome::Failed;

class DeleteRun : public ::testing::TestWithParam<bool> {
protected:
    // Removals wipe when the parameter says so; `duringWipe` runs at every
    // event pump of a wipe.
    DeleteRunControls controls()
    {
        DeleteRunControls made;
        made.permanently = [this] { return GetParam(); };
        made.removal.pumpEvents = [this] { duringWipe(); };
        return made;
    }
    std::function<void()> duringWipe = [] {};
    TempTree tree;
};

TEST_P(DeleteRun, EveryTickedRowGetsItsOutcomeAndNoOtherRowIsTouched)
{
    const platform::NativePath ticked = tree.writeFile("a/thumbs.db", std::string(5000, 'a'));
    const platform::NativePath unticked = tree.writeFile("b/thumbs.db", "keep");
    const platform::NativePath alreadyGone = tree.writeFile("c/thumbs.db", "gone");
    const platform::NativePath replaced = tree.writeFile("d/thumbs.db", "listed");
    const platform::NativePath swapped = tree.writeFile("e/thumbs.db", "listed");
    FakeRows rows;
    for (const platform::NativePath &path : {ticked, unticked, alreadyGone, replaced, swapped})
        rows.add(path, path != unticked);
    ASSERT_EQ(::unlink(alreadyGone.c_str()), 0);
    // Another file under the listed name: the listed one is gone, the new one is not its to remove.
    ASSERT_EQ(::unlink(replaced.c_str()), 0);
    tree.writeFile("d/thumbs.db", "someone else's");
    // The listed folder's path now leads to another folder: nothing in it is acted on.
    ASSERT_EQ(::rename(tree.path("e").c_str(), tree.path("e-moved").c_str()), 0);
    tree.writeFile("other/thumbs.db", "elsewhere");
    tree.makeLink("e", tree.path("other"));

    RunDelete(rows, controls());

    EXPECT_EQ(rows.outcomes(), (Outcomes{kGone, std::nullopt, kGone, kGone, kStays}));
    EXPECT_FALSE(nameExists(ticked));
    EXPECT_EQ(tree.readFile("b/thumbs.db"), "keep");
    EXPECT_EQ(tree.readFile("d/thumbs.db"), "someone else's");
    EXPECT_EQ(tree.readFile("other/thumbs.db"), "elsewhere");
    EXPECT_EQ(tree.readFile("e-moved/thumbs.db"), "listed");
    EXPECT_EQ(rows.filesAsked, 4) << "an unticked row's file is not even looked at";
}

TEST_P(DeleteRun, WithoutRowsOrTicksNothingIsAsked)
{
    FakeRows empty;
    DeleteRunControls asked = controls();
    int choicesAsked = 0;
    asked.permanently = [&choicesAsked] { return ++choicesAsked > 0; };
    RunDelete(empty, asked);

    FakeRows unticked;
    unticked.add(tree.writeFile("thumbs.db", "x"), false);
    RunDelete(unticked, asked);

    EXPECT_EQ(choicesAsked, 0);
    EXPECT_EQ(unticked.filesAsked, 0);
    EXPECT_EQ(unticked.outcomes(), Outcomes{std::nullopt});
    EXPECT_TRUE(nameExists(tree.path("thumbs.db")));
}

INSTANTIATE_TEST_SUITE_P(, DeleteRun, ::testing::Bool(), settingName);

class DeleteRunWiping : public DeleteRun {};

TEST_P(DeleteRunWiping, ChangesMadeDuringAWipeCountForTheRowsAfter)
{
    FakeRows rows;
    for (const char *folder : {"w", "x", "y", "z"})
        rows.add(tree.makeFile(std::string(folder) + "/thumbs.db", 2 * 4096));
    bool permanently = true;
    DeleteRunControls made = controls();
    made.permanently = [&permanently] { return permanently; };
    duringWipe = [&] {
        permanently = false;
        rows.rows[2].checked = false;
    };
    const WriteCounter counter;

    RunDelete(rows, made);

    EXPECT_EQ(counter.writes(), 4 * 2) << "only the first file is wiped";
    EXPECT_EQ(rows.outcomes(), (Outcomes{kGone, kGone, std::nullopt, kGone}));
    EXPECT_TRUE(nameExists(rows.rows[2].listed.path));
}

// Rows that go while the first row's file is wiped: how many stay.
class DeleteRunShrinking : public DeleteRun {};

TEST_P(DeleteRunShrinking, RowsThatGoDuringAWipeAreNeverReached)
{
    const std::size_t left = GetParam() ? 1 : 0;
    FakeRows rows;
    for (const char *folder : {"x", "y", "z"})
        rows.add(tree.makeFile(std::string(folder) + "/thumbs.db", 4096));
    const platform::NativePath last = rows.rows.back().listed.path;
    DeleteRunControls made = controls();
    made.permanently = [] { return true; };
    duringWipe = [&] { rows.rows.resize(std::min(rows.rows.size(), left)); };

    RunDelete(rows, made); // FakeRows fails the test on any row out of range

    EXPECT_EQ(rows.outcomes(), left == 1 ? Outcomes{kGone} : Outcomes{});
    EXPECT_TRUE(nameExists(last));
}

INSTANTIATE_TEST_SUITE_P(, DeleteRunWiping, ::testing::Values(true), settingName);
INSTANTIATE_TEST_SUITE_P(OneRowLeftOrNone, DeleteRunShrinking, ::testing::Bool());

class RemoveFileAlone : public DeleteRun {};

TEST_P(RemoveFileAlone, AFileThatStaysKeepsItsPermissionsAndAGoneOneCountsAsRemoved)
{
    const platform::NativePath stuck = tree.writeFile("stuck/thumbs.db", "stays");
    ASSERT_EQ(::chmod(stuck.c_str(), 0444), 0);
    const UnchangeableFolder lock(tree.path("stuck"));
    if (!lock.works())
        GTEST_SKIP() << "cannot make a folder unchangeable here";
    const platform::ListedFile listed = testsupport::listedAsScanned(stuck);

    EXPECT_FALSE(RemoveFile(listed, GetParam(), DeleteControls{}));
    struct stat info {};
    ASSERT_EQ(::stat(stuck.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(tree.readFile("stuck/thumbs.db"), "stays");

    EXPECT_TRUE(RemoveFile(tree.path("nowhere/thumbs.db"), GetParam(), DeleteControls{}));
}

INSTANTIATE_TEST_SUITE_P(, RemoveFileAlone, ::testing::Bool(), settingName);

// A filesystem may give the number of a deleted file to the next file made in
// its folder. A new thumbs.db that got the listed file's number is still
// another file: its birth time tells them apart.
TEST_P(RemoveFileAlone, ANewFileThatGotTheListedFilesInodeNumberIsLeftAlone)
{
    const platform::NativePath path = tree.path("thumbs.db");
    tree.writeFile("thumbs.db", "listed");
    const platform::ListedFile listed = testsupport::listedAsScanned(path);
    if (listed.file.birth == 0)
        GTEST_SKIP() << "this filesystem keeps no birth times";
    bool reused = false;
    for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        tree.writeFile("thumbs.db", "someone else's");
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        reused = info.st_ino == listed.file.inode;
    }
    if (!reused)
        GTEST_SKIP() << "the filesystem gave the new file another inode number every time";

    EXPECT_TRUE(RemoveFile(listed, GetParam(), DeleteControls{})) << "the listed file is gone";
    EXPECT_EQ(tree.readFile("thumbs.db"), "someone else's");
}

// --- the command in the window ------------------------------------------------

class DeleteCommand : public ::testing::Test {
protected:
    DeleteCommand() { ProgramWindows::settle(); } // the language start-up runs first

    TForm1 &form() const { return windows.form(); }

    void scan(const std::string &relativeFolder)
    {
        form().Edit1->setText(qt::displayText(tree.path(relativeFolder)));
        form().btnScan->click();
    }

    void setPermanentDelete(bool on) const { form().CheckBox1->setChecked(on); }

    int rowOf(const platform::NativePath &path) const
    {
        for (int row = 0; row < form().Rows->count(); ++row) {
            if (form().Rows->path(row) == path)
                return row;
        }
        ADD_FAILURE() << "no row for " << path;
        return -1;
    }

    // A row for the file as a scan lists it, identities and all.
    void list(const platform::NativePath &path) const
    {
        const platform::ListedFile listed = testsupport::listedAsScanned(path);
        form().Rows->appendRow(listed.path, 0, kReady, true, listed.folder, listed.file);
        form().btnDelete->setEnabled(true); // as at the end of a scan that found it
    }

    QString statusOf(const platform::NativePath &path) const { return form().Rows->status(rowOf(path)); }

    std::vector<QString> statuses() const
    {
        std::vector<QString> all;
        for (int row = 0; row < form().Rows->count(); ++row)
            all.push_back(form().Rows->status(row));
        return all;
    }

    TempTree tree;
    ProgramWindows windows;
};

class DeleteCommandBothWays : public DeleteCommand, public ::testing::WithParamInterface<bool> {};

// --- the whole command -------------------------------------------------------

TEST_P(DeleteCommandBothWays, ExactlyTheTickedFilesGoAndNothingElseChanges)
{
    tree.writeFile("scan/a/thumbs.db", std::string(5000, 'a'));
    tree.writeFile("scan/a/notes.txt", "notes");
    tree.writeFile("scan/a/thumbs.db.bak", "backup");
    const platform::NativePath unticked1 = tree.writeFile("scan/a/b/Thumbs.db", "keep me");
    const platform::NativePath readOnly = tree.writeFile("scan/c/THUMBS.DB", "read-only");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const platform::NativePath shared = tree.writeFile("scan/d/keep.bin", "shared with a second name");
    ASSERT_EQ(::link(shared.c_str(), tree.path("scan/d/thumbs.db").c_str()), 0);
    const platform::NativePath target = tree.writeFile("outside/target.jpg", "the link's target");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    tree.makeLink("scan/e/thumbs.db", target);
    // A folder name that is not UTF-8; removed here, as the temporary
    // folder's own clean-up cannot name it.
    const platform::NativePath notUtf8 = tree.makeFolder("scan/\xff\xfe");
    const auto removeNotUtf8 = qScopeGuard([&notUtf8] {
        ::unlink((notUtf8 + "/thumbs.db").c_str());
        ::rmdir(notUtf8.c_str());
    });
    tree.writeFile("scan/\xff\xfe/thumbs.db", std::string(9000, 'n'));
    const platform::NativePath unticked2 = tree.writeFile("scan/f/thumbs.db", std::string(9000, 'f'));

    setPermanentDelete(GetParam());
    scan("scan");
    ASSERT_EQ(form().Rows->count(), 7);
    form().Rows->setChecked(rowOf(unticked1), false);
    form().Rows->setChecked(rowOf(unticked2), false);

    std::vector<platform::NativePath> ticked;
    std::map<std::string, std::string> expectedTree = treeSnapshot(tree);
    for (int row = 0; row < form().Rows->count(); ++row) {
        if (form().Rows->isChecked(row)) {
            ticked.push_back(form().Rows->path(row));
            expectedTree.erase(form().Rows->path(row).substr(tree.root().size()));
        }
    }
    const QString caption = form().Rows->columnCaption(0);
    const MessageBoxCatcher boxes;

    form().btnDelete->click();

    for (const platform::NativePath &path : ticked) {
        EXPECT_FALSE(nameExists(path)) << path;
        EXPECT_EQ(statusOf(path), kDeleted) << path;
    }
    EXPECT_EQ(statusOf(unticked1), kReady);
    EXPECT_EQ(statusOf(unticked2), kReady);
    EXPECT_EQ(treeSnapshot(tree), expectedTree);

    // Nothing else in the window changes.
    EXPECT_EQ(form().Rows->count(), 7);
    EXPECT_FALSE(form().Rows->isChecked(rowOf(unticked1)));
    EXPECT_TRUE(form().Rows->isChecked(rowOf(ticked.front())));
    EXPECT_TRUE(form().btnScan->isEnabled());
    EXPECT_FALSE(form().btnStop->isEnabled());
    EXPECT_TRUE(form().btnDelete->isEnabled());
    EXPECT_EQ(form().ListView1->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(form().Rows->columnCaption(0), caption);
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// --- outcomes row by row -----------------------------------------------------

TEST_F(DeleteCommand, WithoutTickedRowsNothingHappens)
{
    // An empty list, with a thumbs.db in the folder shown in the folder box:
    // Delete acts on the rows alone, and leaves the commands as they were.
    const platform::NativePath file = tree.writeFile("scan/thumbs.db", "x");
    form().Edit1->setText(qt::displayText(tree.path("scan")));
    const bool scanEnabled = form().btnScan->isEnabled();
    const bool deleteEnabled = form().btnDelete->isEnabled();
    const Qt::ContextMenuPolicy menuPolicy = form().ListView1->contextMenuPolicy();
    form().btnDeleteClick();
    EXPECT_EQ(form().Rows->count(), 0);
    EXPECT_TRUE(nameExists(file));
    EXPECT_EQ(form().btnScan->isEnabled(), scanEnabled);
    EXPECT_EQ(form().btnDelete->isEnabled(), deleteEnabled);
    EXPECT_EQ(form().ListView1->contextMenuPolicy(), menuPolicy);

    scan("scan");
    form().Rows->setAllChecked(false);
    form().btnDelete->click();
    EXPECT_TRUE(nameExists(file));
    EXPECT_EQ(statuses(), std::vector<QString>{kReady});
}

TEST_P(DeleteCommandBothWays, FileAlreadyGoneReadsDeletedAndSoDoesASecondRun)
{
    const platform::NativePath early = tree.writeFile("scan/1/thumbs.db", "one");
    tree.writeFile("scan/2/thumbs.db", "two");
    setPermanentDelete(GetParam());
    scan("scan");
    ASSERT_EQ(::unlink(early.c_str()), 0);

    form().btnDelete->click();
    EXPECT_EQ(statuses(), (std::vector<QString>{kDeleted, kDeleted}));
    form().Rows->setStatus(0, kReady);
    form().Rows->setStatus(1, kReady);
    form().btnDelete->click();
    EXPECT_EQ(statuses(), (std::vector<QString>{kDeleted, kDeleted}));
}

TEST_P(DeleteCommandBothWays, FileThatCannotBeRemovedReadsFailedAndTheRunGoesOn)
{
    const platform::NativePath stuck = tree.writeFile("scan/stuck/thumbs.db", "stays");
    const platform::NativePath free = tree.writeFile("scan/free/thumbs.db", "goes");
    setPermanentDelete(GetParam());
    scan("scan");
    const UnchangeableFolder lock(tree.path("scan/stuck"));
    if (!lock.works())
        GTEST_SKIP() << "cannot make a folder unchangeable here";

    form().btnDelete->click();
    EXPECT_EQ(statusOf(stuck), kFailed);
    EXPECT_TRUE(nameExists(stuck));
    EXPECT_EQ(statusOf(free), kDeleted);
    EXPECT_FALSE(nameExists(free));
}

TEST_P(DeleteCommandBothWays, AfterAStoppedScanOnlyThePlainDeleteRemovesFiles)
{
    for (int folder = 0; folder < 20; ++folder)
        tree.writeFile("scan/" + std::to_string(folder) + "/thumbs.db", "cache");
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [this] {
        if (form().Rows->count() >= 2)
            form().btnStop->click();
    });
    stopper.start(0);
    scan("scan");
    stopper.stop();
    const int rows = form().Rows->count();
    ASSERT_GE(rows, 2);
    ASSERT_LT(rows, 20) << "the scan was meant to be stopped";
    const platform::NativePath readOnly = form().Rows->path(0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const bool permanent = GetParam();
    setPermanentDelete(permanent);

    form().btnDelete->click();

    for (int row = 0; row < rows; ++row) {
        EXPECT_EQ(form().Rows->status(row), permanent ? kFailed : kDeleted) << row;
        EXPECT_EQ(nameExists(form().Rows->path(row)), permanent) << row;
    }
    if (permanent) {
        struct stat info {};
        ASSERT_EQ(::stat(readOnly.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u) << "a file that stays keeps its permissions";
        EXPECT_EQ(tree.readFile(readOnly.substr(tree.root().size())), "cache");

        scan("scan"); // runs to its end, which clears the stop flag
        ASSERT_EQ(form().Rows->count(), 20);
        form().btnDelete->click();
        EXPECT_EQ(statuses(), std::vector<QString>(20, kDeleted));
    }
}

// --- the tree changes between the listing and the Delete -----------------------

TEST_P(DeleteCommandBothWays, FolderSwappedForALinkToAnotherFolderIsNotActedIn)
{
    const platform::NativePath listed = tree.writeFile("scan/a/thumbs.db", std::string(5000, 'a'));
    tree.writeFile("outside/thumbs.db", std::string(5000, 'o'));
    list(listed);
    ASSERT_EQ(::rename(tree.path("scan/a").c_str(), tree.path("scan/a.old").c_str()), 0);
    tree.makeLink("scan/a", tree.path("outside"));
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(tree.root());
    setPermanentDelete(GetParam());
    const WriteCounter counter;

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kFailed});
    EXPECT_EQ(testsupport::snapshotTree(tree.root()), before);
    EXPECT_EQ(counter.writes(), 0);
}

TEST_P(DeleteCommandBothWays, FolderReachedThroughALinkAtListingIsStillActedIn)
{
    tree.writeFile("real/thumbs.db", std::string(5000, 'r'));
    tree.makeLink("scan/link", tree.path("real"));
    list(tree.path("scan/link/thumbs.db"));
    setPermanentDelete(GetParam());

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kDeleted});
    EXPECT_TRUE(testsupport::folderNames(tree.path("real")).empty());
}

TEST_P(DeleteCommandBothWays, DanglingLinkThatCannotBeRemovedIsNotReadAsDeleted)
{
    const platform::NativePath link = tree.makeLink("scan/stuck/thumbs.db", "no-such-target");
    list(link);
    setPermanentDelete(GetParam());
    const UnchangeableFolder lock(tree.path("scan/stuck"));
    if (!lock.works())
        GTEST_SKIP() << "cannot make a folder unchangeable here";

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kFailed});
    EXPECT_TRUE(nameExists(link));
}

// Folders nested below the tree until a file in the deepest one has a path
// longer than the system takes in one call; made and removed step by step.
class DeepFolder {
public:
    explicit DeepFolder(const platform::NativePath &base, std::size_t pathLength)
        : path_(base)
    {
        levels_.emplace_back(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::string name(200, 'd');
        while (path_.size() <= pathLength) {
            EXPECT_EQ(::mkdirat(levels_.back().get(), name.c_str(), 0755), 0);
            levels_.emplace_back(::openat(levels_.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            EXPECT_TRUE(levels_.back().valid());
            path_ += name + "/";
        }
    }
    ~DeepFolder()
    {
        ::unlinkat(levels_.back().get(), "thumbs.db", 0);
        const std::string name(200, 'd');
        while (levels_.size() > 1) {
            levels_.pop_back();
            ::unlinkat(levels_.back().get(), name.c_str(), AT_REMOVEDIR);
        }
    }
    DeepFolder(const DeepFolder &) = delete;
    DeepFolder &operator=(const DeepFolder &) = delete;

    const platform::NativePath &path() const { return path_; } // with a trailing '/'
    int fd() const { return levels_.back().get(); }

private:
    platform::NativePath path_;
    std::vector<platform::UniqueFd> levels_;
};

TEST_P(DeleteCommandBothWays, FileBelowAPathLongerThanTheSystemTakesIsReallyDeleted)
{
    const DeepFolder deep(tree.root(), 4200);
    const int fd = ::openat(deep.fd(), "thumbs.db", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "deep cache", 10), 10);
    ::close(fd);
    const platform::NativePath file = deep.path() + "thumbs.db";
    ASSERT_GT(file.size(), 4096u);
    list(file);
    setPermanentDelete(GetParam());

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kDeleted});
    struct stat info {};
    EXPECT_NE(::fstatat(deep.fd(), "thumbs.db", &info, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(errno, ENOENT);
}

INSTANTIATE_TEST_SUITE_P(Settings, DeleteCommandBothWays, ::testing::Bool(), settingName);

// --- a new thumbs.db appears while the listed one is away under a temporary name

// Creates "thumbs.db" with `content` in the folder as soon as the name is
// renamed away, from a thread of its own, as a program that keeps its cache
// there would.
class RecreatesOnRename {
public:
    RecreatesOnRename(const platform::NativePath &folder, std::string content)
        : watch_(::inotify_init1(IN_CLOEXEC))
    {
        EXPECT_GE(::inotify_add_watch(watch_.get(), folder.c_str(), IN_MOVED_FROM), 0);
        thread_ = std::thread([this, folder, content = std::move(content)] {
            pollfd ready{watch_.get(), POLLIN, 0};
            alignas(inotify_event) char buffer[4096];
            while (::poll(&ready, 1, 10000) > 0) {
                const ssize_t got = ::read(watch_.get(), buffer, sizeof buffer);
                for (ssize_t at = 0; at < got;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                    if (event->len > 0 && std::string(event->name) == "thumbs.db") {
                        const platform::NativePath path = folder + "/thumbs.db";
                        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
                        created_ = fd >= 0 &&
                                   ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
                        if (fd >= 0)
                            ::close(fd);
                        return;
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        });
    }
    ~RecreatesOnRename()
    {
        if (thread_.joinable())
            thread_.join();
    }
    RecreatesOnRename(const RecreatesOnRename &) = delete;
    RecreatesOnRename &operator=(const RecreatesOnRename &) = delete;
    bool created() const { return created_; }
    void wait() { thread_.join(); }

private:
    platform::UniqueFd watch_;
    std::thread thread_;
    std::atomic<bool> created_{false};
};

struct RoundTripCase {
    const char *name;
    // Makes "cache/thumbs.db", a file the wipe cannot overwrite, which it
    // therefore moves back and deletes under its given name.
    void (*make)(const TempTree &tree);
};

class WipeRoundTrip : public DeleteCommand, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(WipeRoundTrip, NewFileUnderTheNameIsKeptAndTheListedOneGoes)
{
    GetParam().make(tree);
    list(tree.path("cache/thumbs.db"));
    setPermanentDelete(true);
    RecreatesOnRename newCache(tree.path("cache"), "new cache");

    form().btnDelete->click();
    newCache.wait();

    ASSERT_TRUE(newCache.created());
    EXPECT_EQ(statuses(), std::vector<QString>{kDeleted});
    EXPECT_EQ(testsupport::folderNames(tree.path("cache")), std::vector<std::string>{"thumbs.db"})
        << "no temporary name is left";
    EXPECT_EQ(tree.readFile("cache/thumbs.db"), "new cache");
}

INSTANTIATE_TEST_SUITE_P(
    , WipeRoundTrip,
    ::testing::Values(RoundTripCase{"EmptyFile", [](const TempTree &tree) { tree.makeFile("cache/thumbs.db", 0); }},
                      RoundTripCase{"LinkNamedThumbsDb",
                                    [](const TempTree &tree) {
                                        tree.writeFile("elsewhere/target", "target");
                                        tree.makeLink("cache/thumbs.db", tree.path("elsewhere/target"));
                                    }}),
    [](const ::testing::TestParamInfo<RoundTripCase> &param) { return std::string(param.param.name); });

// --- a wipe writes nothing into a file it cannot remove -----------------------

// What a case set up, undone when the test ends; a reason when it could not.
struct Arrangement {
    std::string skipReason;
    std::shared_ptr<void> undo;
};

template <typename Undo> std::shared_ptr<void> onEnd(Undo undo)
{
    return std::shared_ptr<void>(nullptr, [undo](void *) mutable { undo(); });
}

struct UnremovableCase {
    const char *name;
    // Gets the tree and the file "shared/thumbs.db" (mode 0444, in a folder of
    // its own) and makes removing it impossible, or a wipe of it fail.
    Arrangement (*arrange)(const TempTree &tree, const platform::NativePath &file);
};

class WipeOfAnUnremovableFile : public DeleteCommand, public ::testing::WithParamInterface<UnremovableCase> {};

TEST_P(WipeOfAnUnremovableFile, LeavesItUntouchedAndReadsFailed)
{
    const platform::NativePath file = tree.writeFile("shared/thumbs.db", std::string(5000, 'c'));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    list(file);
    setPermanentDelete(true);
    const Arrangement arranged = GetParam().arrange(tree, file);
    if (!arranged.skipReason.empty())
        GTEST_SKIP() << arranged.skipReason;
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(tree.root());
    const WriteCounter counter;

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kFailed});
    EXPECT_EQ(testsupport::snapshotTree(tree.root()), before) << "content, mode, name and inode all kept";
}

// Acts as the unprivileged user `nobody` while it lives (effective ids only,
// so that the test can come back).
class ActingAsNobody {
public:
    ActingAsNobody() { acting_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0; }
    ~ActingAsNobody()
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0)
            std::abort(); // every later test would run with the wrong rights
    }
    ActingAsNobody(const ActingAsNobody &) = delete;
    ActingAsNobody &operator=(const ActingAsNobody &) = delete;
    bool acting() const { return acting_; }

private:
    bool acting_ = false;
};

INSTANTIATE_TEST_SUITE_P(
    , WipeOfAnUnremovableFile,
    ::testing::Values(
        UnremovableCase{"RootsFileInAStickySharedFolderWipedByAnotherUser",
                        [](const TempTree &tree, const platform::NativePath &file) {
                            if (::geteuid() != 0)
                                return Arrangement{"switching to another user needs root", nullptr};
                            // Anyone may write the file; only its owner may rename or delete it.
                            ::chmod(tree.root().c_str(), 0755);
                            ::chmod(tree.path("shared").c_str(), 01777);
                            ::chmod(file.c_str(), 0666);
                            auto user = std::make_shared<ActingAsNobody>();
                            if (!user->acting())
                                return Arrangement{"cannot act as nobody here", nullptr};
                            return Arrangement{{}, user};
                        }},
        UnremovableCase{"ImmutableFolder",
                        [](const TempTree &tree, const platform::NativePath &) {
                            auto lock = std::make_shared<UnchangeableFolder>(tree.path("shared"));
                            if (!lock->works())
                                return Arrangement{"cannot make a folder immutable here", nullptr};
                            return Arrangement{{}, lock};
                        }},
        UnremovableCase{"AnotherFileMountedOverTheName",
                        [](const TempTree &tree, const platform::NativePath &file) {
                            const platform::NativePath other = tree.writeFile("other/data.bin", "mounted");
                            ::chmod(other.c_str(), 0444);
                            if (::mount(other.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
                                return Arrangement{"no permission to mount here", nullptr};
                            return Arrangement{{}, onEnd([file] { ::umount2(file.c_str(), MNT_DETACH); })};
                        }},
        UnremovableCase{"FirstWriteFails",
                        [](const TempTree &, const platform::NativePath &) {
                            platform::injectWriteFaultsForTesting([](std::uint64_t, std::size_t) { return EIO; });
                            return Arrangement{{}, onEnd([] { platform::injectWriteFaultsForTesting({}); })};
                        }}),
    [](const ::testing::TestParamInfo<UnremovableCase> &param) { return std::string(param.param.name); });

// --- while a wipe handles events ----------------------------------------------

TEST_F(DeleteCommand, ChangesMadeDuringARunCountForTheRowsAfter)
{
    for (const char *folder : {"w", "x", "y", "z"})
        tree.makeFile(std::string("scan/") + folder + "/thumbs.db", 2 * 4096);
    const platform::NativePath german = tree.writeFile("Langs/Deutsch.ini", "[Language]\nsMex2=Gelöscht!\n");
    setPermanentDelete(true);
    scan("scan");
    ASSERT_EQ(form().Rows->count(), 4);

    // Inside the first row's wipe: plain delete from now on, the third row
    // unticked, another language.
    QTimer::singleShot(0, [&] {
        form().CheckBox1->setChecked(false);
        form().Rows->setChecked(2, false);
        SetCurrentLanguageFile(german);
    });
    const WriteCounter counter;
    form().btnDelete->click();

    EXPECT_EQ(counter.writes(), 4 * 2) << "only the first file is wiped";
    const QString germanDeleted = QString::fromUtf8("Gelöscht!");
    EXPECT_EQ(statuses(), (std::vector<QString>{germanDeleted, germanDeleted, kReady, germanDeleted}));
    EXPECT_TRUE(nameExists(form().Rows->path(2)));
    EXPECT_FALSE(nameExists(form().Rows->path(3)));
}

TEST_F(DeleteCommand, ScanDeleteAndTheListMenuAreUnavailableWhileARunHandlesEvents)
{
    for (const char *folder : {"x", "y", "z"})
        tree.makeFile(std::string("scan/") + folder + "/thumbs.db", 3 * 4096);
    setPermanentDelete(true);
    scan("scan");
    ASSERT_EQ(form().Rows->count(), 3);

    // The probe used below does open the menu outside a run.
    QWidget *viewport = form().ListView1->viewport();
    const auto requestListMenu = [viewport] {
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(viewport, &request);
    };
    requestListMenu();
    ASSERT_TRUE(form().PopupMenu1->isVisible());
    form().PopupMenu1->close();

    bool scanEnabledDuringRun = true;
    bool deleteEnabledDuringRun = true;
    bool menuShownDuringRun = false;
    int rowsAfterNestedCommands = -1;
    QTimer::singleShot(0, [&] {
        scanEnabledDuringRun = form().btnScan->isEnabled();
        deleteEnabledDuringRun = form().btnDelete->isEnabled();
        form().btnScan->click();
        form().btnScanClick();
        form().btnDelete->click();
        form().btnDeleteClick();
        requestListMenu();
        menuShownDuringRun = form().PopupMenu1->isVisible();
        form().PopupMenu1->close();
        rowsAfterNestedCommands = form().Rows->count();
    });
    const WriteCounter counter;
    form().btnDelete->click();

    EXPECT_FALSE(scanEnabledDuringRun);
    EXPECT_FALSE(deleteEnabledDuringRun);
    EXPECT_FALSE(menuShownDuringRun);
    EXPECT_EQ(rowsAfterNestedCommands, 3);
    EXPECT_EQ(counter.writes(), 3 * 4 * 3) << "every file is wiped once";
    EXPECT_EQ(statuses(), std::vector<QString>(3, kDeleted));
    // The states from before the run are back.
    EXPECT_TRUE(form().btnScan->isEnabled());
    EXPECT_TRUE(form().btnDelete->isEnabled());
    EXPECT_EQ(form().ListView1->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(DeleteCommand, ExitDuringAWipeFinishesThatFileAndLeavesTheRest)
{
    for (const char *folder : {"x", "y", "z"})
        tree.makeFile(std::string("scan/") + folder + "/thumbs.db", 3 * 4096);
    setPermanentDelete(true);
    form().show();
    scan("scan");
    ASSERT_EQ(form().Rows->count(), 3);

    QTimer::singleShot(0, [&] { form().Exit1->trigger(); });
    const WriteCounter counter;
    form().btnDelete->click();

    EXPECT_NE(bStop, 0);
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(counter.writes(), 0) << "writing stops before the first block";
    EXPECT_EQ(statuses(), (std::vector<QString>{kDeleted, kFailed, kFailed}));
    EXPECT_FALSE(nameExists(form().Rows->path(0)));
    EXPECT_EQ(tree.readFile(form().Rows->path(1).substr(tree.root().size())), std::string(3 * 4096, 'x'));
    EXPECT_EQ(tree.readFile(form().Rows->path(2).substr(tree.root().size())), std::string(3 * 4096, 'x'));
}

} // namespace
