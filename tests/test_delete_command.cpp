// The Delete command: the delete run and RemoveFile on their own over a plain
// list of rows, and through the real window: scan a tree, tick rows, press
// Delete, and check the files, the statuses and everything else on disk.

#include "core/DeleteRun.h"
#include "core/FileRemoval.h"
#include "core/TextLookup.h"
#include "platform/FileOps.h"
#include "platform/UniqueHandle.h"
#include "qt/PathText.h"
#include "qt/Unit1.h"
#include "support/DeleteFixtures.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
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
#include <future>
#include <iterator>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using testsupport::MessageBoxCatcher;
using testsupport::nameExists;
using testsupport::ProgramWindows;
using testsupport::settingName;
using testsupport::TempTree;
using testsupport::UnchangeableFolder;
using testsupport::WriteCounter;

namespace {

// Drives the Delete command through the real form: a test fills the rows by a scan or by list(),
// clicks the button, then compares the rows' status texts and the files on disk with what it
// expects. DeleteCommand supplies the tree and the window, and its parameterised form repeats a
// test with permanent delete off and on. Further cases change the tree after listing, make removal
// impossible, or recreate the file from another thread. Tests of a running Delete queue a zero
// timer before the click, which fires when the wipe handles events. The three status texts must
// match the English ones exactly.
const QString kReady = QStringLiteral("Ready...");
const QString kDeleted = QStringLiteral("Deleted!");
const QString kFailed = QStringLiteral("Failed to delete...");

// --- the command in the window ------------------------------------------------

class DeleteCommand : public ::testing::Test {
protected:
    DeleteCommand() { ProgramWindows::settle(); } // the language start-up runs first

    TForm1 &form() const { return windows.form(); }

    // Returns when the click does, and the tests read the rows straight afterwards, so a scan has
    // to be over by then.
    void scan(const std::string &relativeFolder)
    {
        form().Edit1->setText(qt::displayText(tree.path(relativeFolder)));
        form().btnScan->click();
    }

    void setPermanentDelete(bool on) const { form().CheckBox1->setChecked(on); }

    int rowOf(const platform::NativePath &path) const
    {
        for (int row = 0; row < form().Rows->count(); ++row) {
            if (form().Rows->listedFile(row).path == path)
                return row;
        }
        ADD_FAILURE() << "no row for " << path;
        return -1;
    }

    // A row for the file as a scan lists it, identities and all.
    void list(const platform::NativePath &path) const
    {
        form().Rows->appendRow(testsupport::listedAsScanned(path), 0, kReady, true);
        form().btnDelete->setEnabled(true); // as at the end of a scan that found it
    }

    QString statusOf(const platform::NativePath &path) const
    {
        return testsupport::shownText(form(), rowOf(path), app::ListColumn::Status);
    }

    std::vector<QString> statuses() const
    {
        std::vector<QString> all;
        for (int row = 0; row < form().Rows->count(); ++row)
            all.push_back(testsupport::shownText(form(), row, app::ListColumn::Status));
        return all;
    }

    // Declared before the windows and so destroyed after them: the files outlast the window that
    // refers to them.
    TempTree tree;
    ProgramWindows windows;
};

// The parameter goes to CheckBox1: true is the permanent delete, which wipes, and false the plain
// one.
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
    testsupport::TreeSnapshot expectedTree =
        testsupport::snapshotTree(tree.root(), testsupport::SnapshotDetail::Content);
    for (int row = 0; row < form().Rows->count(); ++row) {
        if (form().Rows->isChecked(row)) {
            ticked.push_back(form().Rows->listedFile(row).path);
            expectedTree.erase(form().Rows->listedFile(row).path.substr(tree.root().size()));
        }
    }
    const QString caption = testsupport::columnCaption(form(), app::ListColumn::File);
    const MessageBoxCatcher boxes;

    form().btnDelete->click();

    for (const platform::NativePath &path : ticked) {
        EXPECT_FALSE(nameExists(path)) << path;
        EXPECT_EQ(statusOf(path), kDeleted) << path;
    }
    EXPECT_EQ(statusOf(unticked1), kReady);
    EXPECT_EQ(statusOf(unticked2), kReady);
    EXPECT_EQ(testsupport::snapshotTree(tree.root(), testsupport::SnapshotDetail::Content), expectedTree);

    // Nothing else in the window changes.
    EXPECT_EQ(form().Rows->count(), 7);
    EXPECT_FALSE(form().Rows->isChecked(rowOf(unticked1)));
    EXPECT_TRUE(form().Rows->isChecked(rowOf(ticked.front())));
    EXPECT_TRUE(form().btnScan->isEnabled());
    EXPECT_FALSE(form().btnStop->isEnabled());
    EXPECT_TRUE(form().btnDelete->isEnabled());
    EXPECT_EQ(form().ListView1->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(testsupport::columnCaption(form(), app::ListColumn::File), caption);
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
    // Called directly because click() does nothing on a disabled button, and the handler's own
    // treatment of an empty list would go untested.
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
    // Removed after the scan, so the row is listed and ticked while its file no longer exists.
    ASSERT_EQ(::unlink(early.c_str()), 0);

    form().btnDelete->click();
    EXPECT_EQ(statuses(), (std::vector<QString>{kDeleted, kDeleted}));
    // Puts the text back so that "Deleted!" after the second click must come from that run and not
    // be left from the first.
    form().Rows->setStatus(0, kReady);
    form().Rows->setStatus(1, kReady);
    form().btnDelete->click();
    EXPECT_EQ(statuses(), (std::vector<QString>{kDeleted, kDeleted}));
}

// What is put under a listed file's name after the scan, once the listed file
// has been moved away: a row reads "Deleted!" only while its path names no
// file, whichever file it would be.
struct SomethingAtThePath {
    const char *name;
    void (*put)(const TempTree &tree, const platform::NativePath &path);
};

class SomethingElseAtThePath : public DeleteCommand,
                               public ::testing::WithParamInterface<std::tuple<SomethingAtThePath, bool>> {};

TEST_P(SomethingElseAtThePath, IsNotTouchedAndTheRowReadsFailed)
{
    const auto &[something, permanent] = GetParam();
    const platform::NativePath path = tree.writeFile("scan/thumbs.db", "listed");
    setPermanentDelete(permanent);
    scan("scan");
    ASSERT_EQ(::rename(path.c_str(), tree.path("moved").c_str()), 0);
    something.put(tree, path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kFailed});
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0) << "what is at the path stays";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(tree.readFile("moved"), "listed");
}

INSTANTIATE_TEST_SUITE_P(
    , SomethingElseAtThePath,
    ::testing::Combine(::testing::Values(SomethingAtThePath{"NewFile",
                                                            [](const TempTree &tree, const platform::NativePath &) {
                                                                tree.writeFile("scan/thumbs.db", "new");
                                                            }},
                                         SomethingAtThePath{"LinkToAFile",
                                                            [](const TempTree &tree, const platform::NativePath &) {
                                                                tree.writeFile("target", "target");
                                                                tree.makeLink("scan/thumbs.db", tree.path("target"));
                                                            }},
                                         SomethingAtThePath{"Fifo",
                                                            [](const TempTree &, const platform::NativePath &path) {
                                                                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                                                            }}),
                       ::testing::Bool()),
    [](const auto &param) {
        return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "Wiped" : "Deleted");
    });

// After a Delete has removed the listed file, a new thumbs.db at the path of
// a row still ticked makes a second Delete read "Failed to delete..." and
// leaves the new file.
TEST_P(DeleteCommandBothWays, ANewFileAtADeletedRowsPathReadsFailedOnTheNextRun)
{
    const platform::NativePath path = tree.writeFile("scan/thumbs.db", "listed");
    setPermanentDelete(GetParam());
    scan("scan");
    form().btnDelete->click();
    ASSERT_EQ(statuses(), std::vector<QString>{kDeleted});
    tree.writeFile("scan/thumbs.db", "new");

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kFailed});
    EXPECT_EQ(tree.readFile("scan/thumbs.db"), "new");
}

TEST_P(DeleteCommandBothWays, FileThatCannotBeRemovedReadsFailedAndTheRunGoesOn)
{
    const platform::NativePath stuck = tree.writeFile("scan/stuck/thumbs.db", "stays");
    const platform::NativePath free = tree.writeFile("scan/free/thumbs.db", "goes");
    setPermanentDelete(GetParam());
    scan("scan");
    // Locked after the scan and released as this local goes, before the tree is cleaned up.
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
    const platform::NativePath readOnly = form().Rows->listedFile(0).path;
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const bool permanent = GetParam();
    setPermanentDelete(permanent);

    form().btnDelete->click();

    for (int row = 0; row < rows; ++row) {
        EXPECT_EQ(testsupport::shownText(form(), row, app::ListColumn::Status), permanent ? kFailed : kDeleted) << row;
        EXPECT_EQ(nameExists(form().Rows->listedFile(row).path), permanent) << row;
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
    // The listed path now leads through a link to a different file of the same name. Acting on the
    // path alone would destroy outside/thumbs.db.
    ASSERT_EQ(::rename(tree.path("scan/a").c_str(), tree.path("scan/a.old").c_str()), 0);
    tree.makeLink("scan/a", tree.path("outside"));
    // Taken after the swap, so it describes the tree that Delete meets.
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(tree.root());
    setPermanentDelete(GetParam());
    const WriteCounter counter;

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kFailed});
    EXPECT_EQ(testsupport::snapshotTree(tree.root()), before);
    // Unchanged content alone would not show an overwrite with equal bytes; the counter shows that
    // nothing was written at all.
    EXPECT_EQ(counter.writes(), 0);
}

TEST_P(DeleteCommandBothWays, FolderReachedThroughALinkAtListingIsStillActedIn)
{
    tree.writeFile("real/thumbs.db", std::string(5000, 'r'));
    tree.makeLink("scan/link", tree.path("real"));
    // Here the link was already there when the file was listed, so the folder reached now is the
    // one recorded then, and the delete goes ahead.
    list(tree.path("scan/link/thumbs.db"));
    setPermanentDelete(GetParam());

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kDeleted});
    EXPECT_TRUE(testsupport::folderNames(tree.path("real")).empty());
}

TEST_P(DeleteCommandBothWays, DanglingLinkThatCannotBeRemovedIsNotReadAsDeleted)
{
    // The link's target does not exist, so a check that follows links would find nothing and take
    // the file for deleted. The name itself has to be looked at.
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
    // Creates and opens each level relative to the level above, so no call here is handed more
    // than the base path or one 200-character name.
    explicit DeepFolder(const platform::NativePath &base, std::size_t pathLength)
        : path_(base)
    {
        levels_.emplace_back(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::string name(200, 'd');
        // A level adds 201 characters. From a base of 20 and a limit of 4200, 20 levels give 4040
        // and the loop goes on; 21 give 4241 and it stops.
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
        // After pop_back() the last descriptor is the parent of the level just closed, from which
        // that now empty level is removed. The loop ends at the base, which belongs to the caller.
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
    std::vector<platform::UniqueHandle> levels_;
};

TEST_P(DeleteCommandBothWays, FileBelowAPathLongerThanTheSystemTakesIsReallyDeleted)
{
    // Chosen to lie above 4096, the Linux limit for a path in one call; the assertion on
    // file.size() makes sure of it.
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
    // Asks through the deepest folder's descriptor. With the full path the call would fail with
    // ENAMETOOLONG even if the file were still there, hence also the check for ENOENT.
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
        std::promise<void> watching;
        thread_ = std::thread([this, folder, content = std::move(content), &watching] {
            // The wipe waits a millisecond after its rename; at real-time
            // priority (root only) this program is sure to be quicker, even
            // on a busy machine. The test goes on once that is so.
            sched_param priority{};
            priority.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
            ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
            watching.set_value();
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
        watching.get_future().wait();
    }
    ~RecreatesOnRename()
    {
        if (thread_.joinable())
            thread_.join();
    }
    RecreatesOnRename(const RecreatesOnRename &) = delete;
    RecreatesOnRename &operator=(const RecreatesOnRename &) = delete;
    bool created() const { return created_; }
    void wait()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    platform::UniqueHandle watch_;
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

TEST_P(WipeRoundTrip, NewFileUnderTheNameIsKeptTheListedOneGoesAndTheRowReadsFailed)
{
    GetParam().make(tree);
    list(tree.path("cache/thumbs.db"));
    setPermanentDelete(true);
    RecreatesOnRename newCache(tree.path("cache"), "new cache");
    // The removal waits for the other program, so that what it did is done
    // before the row's path is looked at.
    platform::injectDeleteFaultsForTesting([&newCache](const platform::NativePath &) {
        newCache.wait();
        return 0;
    });
    const auto removeHook = qScopeGuard([] { platform::injectDeleteFaultsForTesting({}); });

    form().btnDelete->click();
    newCache.wait();

    if (!newCache.created())
        GTEST_SKIP() << "the other program took the name only after the file was back under it";
    EXPECT_EQ(statuses(), std::vector<QString>{kFailed}) << "a file is at the row's path";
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
    // Empty when the case is ready to run.
    std::string skipReason;
    // Held for its destruction alone: whatever it owns puts the system back when the last copy
    // goes.
    std::shared_ptr<void> undo;
};

// A shared_ptr built from nullptr with a deleter still calls that deleter when its last owner
// goes, so it serves as a scope guard that can be stored and returned.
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
    // Comes after list() and before the snapshot: the row describes the file as it was, while mode
    // changes and mounts made by the case are already part of the expected tree.
    const Arrangement arranged = GetParam().arrange(tree, file);
    if (!arranged.skipReason.empty())
        GTEST_SKIP() << arranged.skipReason;
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(tree.root());
    const WriteCounter counter;

    form().btnDelete->click();

    EXPECT_EQ(statuses(), std::vector<QString>{kFailed});
    // The case's arrangement is still in force here, so both snapshots are taken under the same
    // conditions.
    EXPECT_EQ(testsupport::snapshotTree(tree.root()), before) << "content, mode, name and inode all kept";
}

// Acts as the unprivileged user `nobody` while it lives (effective ids only,
// so that the test can come back).
class ActingAsNobody {
public:
    // The group is changed first, since after giving up user 0 the process would no longer have
    // the right to change it. The real ids stay root's, which makes the way back possible.
    ActingAsNobody() { acting_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0; }
    ~ActingAsNobody()
    {
        // The reverse order: root's user id returns first and allows the group to be set. This
        // also runs when the constructor succeeded only in part.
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
                            // Must be checked before an ActingAsNobody is made, as its destructor
                            // aborts the process when it cannot return to user 0.
                            if (::geteuid() != 0)
                                return Arrangement{"switching to another user needs root", nullptr};
                            // Anyone may write the file; only its owner may rename or delete it.
                            ::chmod(tree.root().c_str(), 0755);
                            ::chmod(tree.path("shared").c_str(), 01777);
                            ::chmod(file.c_str(), 0666);
                            // Comes after the chmod calls, which need root's rights on the tree.
                            auto user = std::make_shared<ActingAsNobody>();
                            if (!user->acting())
                                return Arrangement{"cannot act as nobody here", nullptr};
                            return Arrangement{{}, user};
                        }},
        UnremovableCase{"ImmutableFolder",
                        [](const TempTree &tree, const platform::NativePath &) {
                            // Held by the arrangement through undo, so the folder becomes
                            // changeable again before the tree is removed.
                            auto lock = std::make_shared<UnchangeableFolder>(tree.path("shared"));
                            if (!lock->works())
                                return Arrangement{"cannot make a folder immutable here", nullptr};
                            return Arrangement{{}, lock};
                        }},
        UnremovableCase{"AnotherFileMountedOverTheName",
                        [](const TempTree &tree, const platform::NativePath &file) {
                            const platform::NativePath other = tree.writeFile("other/data.bin", "mounted");
                            ::chmod(other.c_str(), 0444);
                            // The name now shows data.bin and is a mount point, which Linux
                            // refuses to rename or delete with EBUSY.
                            if (::mount(other.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
                                return Arrangement{"no permission to mount here", nullptr};
                            // The path is captured by value, since the unmounting takes place
                            // after this function has returned.
                            return Arrangement{{}, onEnd([file] { ::umount2(file.c_str(), MNT_DETACH); })};
                        }},
        UnremovableCase{"FirstWriteFails",
                        [](const TempTree &, const platform::NativePath &) {
                            // Every write meets EIO, so the wipe fails at its first block, before
                            // any byte of the file has changed.
                            platform::injectWriteFaultsForTesting([](std::uint64_t, std::size_t) { return EIO; });
                            // The hook holds for the whole process and would otherwise make wipes
                            // in later tests fail.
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
        core::SetCurrentLanguageFile(german);
    });
    const WriteCounter counter;
    form().btnDelete->click();

    EXPECT_EQ(counter.writes(), 4 * 2) << "only the first file is wiped";
    const QString germanDeleted = QString::fromUtf8("Gelöscht!");
    EXPECT_EQ(statuses(), (std::vector<QString>{germanDeleted, germanDeleted, kReady, germanDeleted}));
    EXPECT_TRUE(nameExists(form().Rows->listedFile(2).path));
    EXPECT_FALSE(nameExists(form().Rows->listedFile(3).path));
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
        // The event is sent straight to the viewport, so the request does not depend on a real
        // mouse or on where the pointer is.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(viewport, &request);
    };
    requestListMenu();
    // Shows that the request works outside a run; without this, a menu that stays shut during the
    // run would prove nothing.
    ASSERT_TRUE(form().PopupMenu1->isVisible());
    form().PopupMenu1->close();

    // This value, the next one and the -1 below are the opposite of what is expected, so the test
    // fails if the timer does not fire during the run.
    bool scanEnabledDuringRun = true;
    bool deleteEnabledDuringRun = true;
    bool menuShownDuringRun = false;
    int rowsAfterNestedCommands = -1;
    QTimer::singleShot(0, [&] {
        scanEnabledDuringRun = form().btnScan->isEnabled();
        deleteEnabledDuringRun = form().btnDelete->isEnabled();
        // The clicks test the disabled buttons, and the direct calls test that the handlers
        // themselves refuse to start during a run.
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
    // Three files of three blocks with four writes per block make 36; a nested run that wiped a
    // file again would raise the count.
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
    EXPECT_FALSE(nameExists(form().Rows->listedFile(0).path));
    EXPECT_EQ(tree.readFile(form().Rows->listedFile(1).path.substr(tree.root().size())), std::string(3 * 4096, 'x'));
    EXPECT_EQ(tree.readFile(form().Rows->listedFile(2).path.substr(tree.root().size())), std::string(3 * 4096, 'x'));
}

} // namespace
