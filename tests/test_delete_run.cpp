// Tests of the delete engine without a window: the run over the rows and the removal of one listed file.

#include "core/DeleteRun.h"
#include "core/FileRemoval.h"
#include "platform/FileOps.h"
#include "support/DeleteFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::nameExists;
using testsupport::settingName;
using testsupport::TempTree;
using testsupport::UnchangeableFolder;
using testsupport::WriteCounter;

namespace {

// --- the delete run without a window ------------------------------------------

// A plain list of rows. Any access to a row that does not exist is a failure.
class FakeRows final : public core::DeleteRows {
public:
    struct Row {
        platform::ListedFile listed;
        bool checked = true;
        std::optional<core::DeleteOutcome> outcome;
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
    void setOutcome(int row, core::DeleteOutcome outcome) override { const_cast<Row &>(at(row)).outcome = outcome; }

    std::vector<std::optional<core::DeleteOutcome>> outcomes() const
    {
        std::vector<std::optional<core::DeleteOutcome>> all;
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

using Outcomes = std::vector<std::optional<core::DeleteOutcome>>;
constexpr auto kGone = core::DeleteOutcome::Deleted;
constexpr auto kStays = core::DeleteOutcome::Failed;

class DeleteRun : public ::testing::TestWithParam<bool> {
protected:
    // Removals wipe when the parameter says so; `duringWipe` runs at every
    // event pump of a wipe.
    core::DeleteRunControls controls()
    {
        core::DeleteRunControls made;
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
    // Another file under the listed name: it is not this row's to remove, and
    // while a file is at the path the row reads as failed.
    ASSERT_EQ(::unlink(replaced.c_str()), 0);
    tree.writeFile("d/thumbs.db", "someone else's");
    // The listed folder's path now leads to another folder: nothing in it is acted on.
    ASSERT_EQ(::rename(tree.path("e").c_str(), tree.path("e-moved").c_str()), 0);
    tree.writeFile("other/thumbs.db", "elsewhere");
    tree.makeLink("e", tree.path("other"));

    core::RunDelete(rows, controls());

    EXPECT_EQ(rows.outcomes(), (Outcomes{kGone, std::nullopt, kGone, kStays, kStays}));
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
    core::DeleteRunControls asked = controls();
    int choicesAsked = 0;
    asked.permanently = [&choicesAsked] { return ++choicesAsked > 0; };
    core::RunDelete(empty, asked);

    FakeRows unticked;
    unticked.add(tree.writeFile("thumbs.db", "x"), false);
    core::RunDelete(unticked, asked);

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
    core::DeleteRunControls made = controls();
    made.permanently = [&permanently] { return permanently; };
    duringWipe = [&] {
        permanently = false;
        rows.rows[2].checked = false;
    };
    const WriteCounter counter;

    core::RunDelete(rows, made);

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
    core::DeleteRunControls made = controls();
    made.permanently = [] { return true; };
    duringWipe = [&] { rows.rows.resize(std::min(rows.rows.size(), left)); };

    core::RunDelete(rows, made); // FakeRows fails the test on any row out of range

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

    EXPECT_FALSE(core::RemoveFile(listed, GetParam(), core::DeleteControls{}));
    struct stat info {};
    ASSERT_EQ(::stat(stuck.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(tree.readFile("stuck/thumbs.db"), "stays");

    EXPECT_TRUE(core::RemoveFile(platform::ListedFile{tree.path("nowhere/thumbs.db"), {}, {}, 0}, GetParam(),
                                 core::DeleteControls{}));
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

    EXPECT_FALSE(core::RemoveFile(listed, GetParam(), core::DeleteControls{})) << "a file is at the path";
    EXPECT_EQ(tree.readFile("thumbs.db"), "someone else's");
}

} // namespace
