// The folder scan as the Scan command runs it: which files become rows, in
// which order, with which texts.

#include "qt/PathText.h"
#include "qt/Unit1.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ProgramWindows;
using testsupport::rowCaptions;
using testsupport::shownText;
using testsupport::TempTree;

class Scanner : public ::testing::Test {
protected:
    QStringList scan(const platform::NativePath &folder)
    {
        windows.form().logic().ScanFolder(folder, "thumbs.db", true);
        return rowCaptions(windows.form());
    }
    QString shown(const std::string &relative) const { return qt::displayText(tree.path(relative)); }

    // Declared before the windows, so it is built first and destroyed last: the scanned folders
    // outlive the form that lists them.
    TempTree tree;
    ProgramWindows windows;
};

TEST_F(Scanner, FindsEveryCaseOfTheNameAndShowsItAsStored)
{
    // Three spellings that must match, followed by two near misses: one has text after the name,
    // the other text before it. The whole file name has to be equal, with only the case left free.
    tree.makeFile("a/Thumbs.db", 10);
    tree.makeFile("b/THUMBS.DB", 20);
    tree.makeFile("c/thumbs.db", 30);
    tree.makeFile("c/thumbs.db.bak", 1);
    tree.makeFile("c/my thumbs.db", 1);
    QStringList rows = scan(tree.root());
    // The order of sibling folders is not fixed, so the rows are sorted. All paths share the
    // tree's root, which leaves a/, b/, c/ to decide the order.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QStringList{shown("a/Thumbs.db"), shown("b/THUMBS.DB"), shown("c/thumbs.db")}));
}

TEST_F(Scanner, RowsCarrySizeReadyStatusAndACheck)
{
    tree.makeFile("empty/thumbs.db", 0);
    tree.makeFile("one/thumbs.db", 1);
    tree.makeFile("big/thumbs.db", 1536);
    scan(tree.root());
    const ResultListModel &rows = *windows.form().Rows;
    ASSERT_EQ(rows.count(), 3);
    for (int row = 0; row < rows.count(); ++row) {
        EXPECT_TRUE(rows.isChecked(row));
        EXPECT_EQ(shownText(windows.form(), row, app::ListColumn::Status), QStringLiteral("Ready..."));
        const QString caption = shownText(windows.form(), row, app::ListColumn::File);
        const QString expected = caption.contains(QLatin1String("/empty/")) ? QStringLiteral(" bytes")
                                 : caption.contains(QLatin1String("/one/")) ? QStringLiteral("1 bytes")
                                                                            : QStringLiteral("1.5 KB");
        EXPECT_EQ(shownText(windows.form(), row, app::ListColumn::Size), expected) << caption.toStdString();
    }
}

TEST_F(Scanner, AFoldersOwnFilesComeBeforeThoseOfItsSubFolders)
{
    tree.makeFile("thumbs.db", 1);
    tree.makeFile("x/thumbs.db", 1);
    tree.makeFile("x/y/thumbs.db", 1);
    tree.makeFile("x/y/z/thumbs.db", 1);
    tree.makeFile("w/thumbs.db", 1);
    const QStringList rows = scan(tree.root());
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.front(), shown("thumbs.db"));
    // Gives the position of a file's row, or -1 when it has none.
    const auto at = [&rows, this](const std::string &relative) { return rows.indexOf(shown(relative)); };
    EXPECT_LT(at("x/thumbs.db"), at("x/y/thumbs.db"));
    EXPECT_LT(at("x/y/thumbs.db"), at("x/y/z/thumbs.db"));
    // Depth first: once x/ is entered, its whole subtree comes before w/ or after it, never split.
    const qsizetype w = at("w/thumbs.db");
    // With the order root, x, x/y, x/y/z, w the position of w is 4, after 3; with w straight after
    // the root it is 1, before 2. A w at 2 between x at 1 and x/y/z at 4 fails both halves.
    EXPECT_TRUE(w < at("x/thumbs.db") || w > at("x/y/z/thumbs.db"));
}

TEST_F(Scanner, HiddenFoldersAreNotEnteredButHiddenFilesAreFound)
{
    tree.makeFile(".cache/thumbs.db", 1);
    // The folders deep and deeper are not hidden themselves, but the way to them leads through
    // .old, so the whole subtree is left out.
    tree.makeFile("photos/.old/deep/deeper/thumbs.db", 1);
    tree.makeFile("photos/thumbs.db", 1);
    const QStringList rows = scan(tree.root());
    EXPECT_EQ(rows, QStringList{shown("photos/thumbs.db")});
}

TEST_F(Scanner, AFolderNamedLikeTheFileIsSearchedNotListed)
{
    // The outer name belongs to a folder and the inner one to a file. One row is expected: the
    // folder matches by name yet is walked instead of listed.
    tree.makeFile("thumbs.db/thumbs.db", 5);
    EXPECT_EQ(scan(tree.root()), QStringList{shown("thumbs.db/thumbs.db")});
}

TEST_F(Scanner, RowsKeepTheIdentitiesOfTheListedFileAndItsFolder)
{
    tree.makeFile("a/thumbs.db", 1);
    tree.makeFile("target", 5);
    tree.makeFolder("b");
    tree.makeLink("b/thumbs.db", "../target"); // the row stands for the link itself
    scan(tree.root());
    const ResultListModel &rows = *windows.form().Rows;
    ASSERT_EQ(rows.count(), 2);
    const auto identity = [](const struct stat &info) {
        return platform::FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                                      0, std::nullopt};
    };
    for (int row = 0; row < rows.count(); ++row) {
        const platform::ListedFile listed = rows.listedFile(row);
        struct stat file {};
        struct stat folder {};
        ASSERT_EQ(::lstat(listed.path.c_str(), &file), 0);
        ASSERT_EQ(::stat(platform::folderPart(listed.path).c_str(), &folder), 0);
        EXPECT_EQ(listed.path, rows.listedFile(row).path);
        EXPECT_TRUE(listed.file == identity(file)) << listed.path;
        EXPECT_TRUE(listed.folder == identity(folder)) << listed.path;
    }
}

TEST_F(Scanner, ReadOnlyFilesAreFound)
{
    const auto file = tree.makeFile("ro/thumbs.db", 3);
    // Mode 0444 leaves read permission and takes away write permission for everyone.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(scan(tree.root()), QStringList{shown("ro/thumbs.db")});
}

TEST_F(Scanner, LinksToFoldersAreEnteredOnceEvenWhenTheyFormACycle)
{
    tree.makeFile("real/thumbs.db", 1);
    tree.makeLink("real/loop", ".."); // a cycle back to the root
    tree.makeLink("alias", "real");   // the same folder by a second name
    tree.makeFile("outside/thumbs.db", 1);
    tree.makeLink("inside-link", tree.path("outside")); // the only way into a folder
    tree.makeLink("thumbs.db", "real/thumbs.db");       // a link to a file is a file
    const QStringList rows = scan(tree.root());
    // real/ is listed under whichever of its two names the walk met first.
    const QStringList realRows = rows.filter(QStringLiteral("thumbs.db"))
                                     .filter(QRegularExpression(QStringLiteral("/(real|alias)/thumbs\\.db$")));
    EXPECT_EQ(realRows.size(), 1) << rows.join(QLatin1Char('\n')).toStdString();
    // The three rows are the link at the root, one for real/ or alias/, and one for outside/ or
    // inside-link/. A folder walked under both of its names would add a fourth.
    EXPECT_EQ(rows.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.contains(shown("thumbs.db")));
    EXPECT_TRUE(rows.contains(shown("outside/thumbs.db")) || rows.contains(shown("inside-link/thumbs.db")));
}

TEST_F(Scanner, NamesThatAreNotUtf8AreFoundWithTheirExactBytes)
{
    const std::string folder = "caf\xE9";
    const auto file = tree.makeFile(folder + "/thumbs.db", 7);
    scan(tree.root());
    const ResultListModel &rows = *windows.form().Rows;
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.listedFile(0).path, file);
    EXPECT_TRUE(shownText(windows.form(), 0, app::ListColumn::File).contains(QChar(QChar::ReplacementCharacter)));
}

TEST_F(Scanner, TrailingSlashGivesTheSameRows)
{
    tree.makeFile("a/thumbs.db", 1);
    // The root ends in a slash, so dropping the last character gives the other way of writing the
    // same folder.
    platform::NativePath withoutSlash = tree.root();
    withoutSlash.pop_back();
    const QStringList plain = scan(withoutSlash);
    // Without this the second result would also hold the rows of the first scan.
    windows.form().Rows->clear();
    const QStringList slashed = scan(tree.root());
    EXPECT_EQ(plain, slashed);
    EXPECT_EQ(plain, QStringList{shown("a/thumbs.db")});
}

TEST_F(Scanner, AddsNothingWhileTheStopFlagIsSet)
{
    tree.makeFile("thumbs.db", 1);
    // A matching file lies directly in the scanned folder, so an empty result can only come from
    // the flag.
    bStop = -1;
    EXPECT_TRUE(scan(tree.root()).isEmpty());
}

TEST_F(Scanner, FoldersThatCannotBeSearchedContributeNothing)
{
    tree.makeFile("ok/thumbs.db", 1);
    tree.makeLink("dangling", "nowhere");
    EXPECT_EQ(scan(tree.root()), QStringList{shown("ok/thumbs.db")});
    // The rows are not cleared here: the one row counted is still that of ok/thumbs.db, which
    // means this scan and the next add nothing.
    EXPECT_TRUE(scan(tree.path("no-such-folder")).size() == 1);
    EXPECT_TRUE(scan(tree.path("ok/thumbs.db")).size() == 1); // a file, not a folder
}

TEST_F(Scanner, FoldersRemovedDuringTheScanEndItCleanly)
{
    std::set<QString> removable;
    for (int i = 0; i < 20; ++i) {
        tree.makeFile("f" + std::to_string(i) + "/sub/thumbs.db", 1);
        removable.insert(shown("f" + std::to_string(i) + "/sub/thumbs.db"));
    }
    // Folders that stay, deep and shallow, around the ones that go.
    const QStringList staying{shown("thumbs.db"), shown("keep/thumbs.db"), shown("keep/a/b/thumbs.db")};
    tree.makeFile("thumbs.db", 1);
    tree.makeFile("keep/thumbs.db", 1);
    tree.makeFile("keep/a/b/thumbs.db", 1);
    // Remove the twenty folders as soon as the walk handles its first event.
    QTimer::singleShot(0, [this] {
        // Runs inside the scan, when the walk lets the event loop handle the timer. That puts the
        // removal between two steps of a walk already under way.
        for (int i = 0; i < 20; ++i) {
            const std::string folder = "f" + std::to_string(i);
            // The order is from the inside out, because rmdir removes a folder only when it is
            // empty.
            std::remove(tree.path(folder + "/sub/thumbs.db").c_str());
            ::rmdir(tree.path(folder + "/sub").c_str());
            ::rmdir(tree.path(folder).c_str());
        }
    });
    const QStringList rows = scan(tree.root());
    // At most 20 + 3 = 23 rows. How many of the twenty are listed depends on how far the walk was
    // when they went, so no exact number can be expected.
    EXPECT_LE(rows.size(), 20 + staying.size());
    // Every row is a file that was there, listed once; the folders that
    // stayed are walked in full however many went.
    const std::set<QString> distinct(rows.begin(), rows.end());
    // A set drops duplicates, so equal sizes mean that no file was listed twice.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(rows.size())) << rows.join(QLatin1Char('\n')).toStdString();
    for (const QString &row : rows)
        EXPECT_TRUE(removable.count(row) == 1 || staying.contains(row)) << row.toStdString();
    for (const QString &row : staying)
        EXPECT_TRUE(rows.contains(row)) << row.toStdString();
    EXPECT_EQ(rows.front(), shown("thumbs.db"));
    EXPECT_TRUE(windows.form().Rows->count() == rows.size());
}

TEST_F(Scanner, ReducedMemorySettingChangesNothingInTheRows)
{
    tree.makeFile("a/thumbs.db", 1);
    tree.makeFile("b/thumbs.db", 1);
    QStringList normal = scan(tree.root());
    windows.form().Rows->clear();
    windows.form().CheckBox2->setChecked(true);
    QStringList reduced = scan(tree.root());
    // Compared without sorting: the setting must change neither the rows nor their order.
    EXPECT_EQ(normal, reduced);
}

} // namespace
