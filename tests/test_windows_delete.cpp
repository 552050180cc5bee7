// The Delete command and the wipe on Windows: passes and renames, a file another program holds without sharing, a
// folder swapped after the scan.

#include "core/DeleteRun.h"
#include "core/FileRemoval.h"
#include "core/FileWipe.h"
#include "platform/FileOps.h"
#include "platform/WideText.h"
#include "support/TestSupport.h"
#include "support/WipeAt.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using testsupport::TempTree;

namespace {

using platform::win32::wideFromUtf8;

DWORD attributesOf(const std::string &path)
{
    return ::GetFileAttributesW(wideFromUtf8(path).c_str());
}

bool nameExists(const std::string &path)
{
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

constexpr DWORD kExplorerBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;

// Lets the clock that stamps file times move on, so that a change made next
// bears a later time than one made before: under Wine the times come from
// Linux, which stamps files from a clock that moves in steps of a few
// milliseconds.
void waitForTheClock()
{
    ::Sleep(50);
}

// The rows of one scan, held in a plain list.
class ListedRows final : public core::DeleteRows {
public:
    void add(const platform::NativePath &path) { rows_.push_back({testsupport::listedAsScanned(path), std::nullopt}); }
    int count() const override { return static_cast<int>(rows_.size()); }
    bool isChecked(int) const override { return true; }
    platform::ListedFile listedFile(int row) const override { return rows_.at(static_cast<std::size_t>(row)).listed; }
    void setOutcome(int row, core::DeleteOutcome outcome) override
    {
        rows_.at(static_cast<std::size_t>(row)).outcome = outcome;
    }
    std::vector<std::optional<core::DeleteOutcome>> outcomes() const
    {
        std::vector<std::optional<core::DeleteOutcome>> all;
        for (const Row &row : rows_)
            all.push_back(row.outcome);
        return all;
    }

private:
    struct Row {
        platform::ListedFile listed;
        std::optional<core::DeleteOutcome> outcome;
    };
    std::vector<Row> rows_;
};

core::DeleteRunControls runControls(bool permanently)
{
    core::DeleteRunControls controls;
    controls.permanently = [permanently] { return permanently; };
    return controls;
}

std::string methodName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "Wipe" : "PlainDelete";
}

class WindowsDelete : public ::testing::TestWithParam<bool> {
protected:
    TempTree tree;
};

// The usual thumbs.db, hidden, system and read-only, is removed by either
// method and its row reads as deleted.
TEST_P(WindowsDelete, AFileWithExplorersBitsIsRemoved)
{
    const std::string path = tree.writeFile("a/thumbs.db", std::string(5000, 'a'));
    ASSERT_TRUE(::SetFileAttributesW(wideFromUtf8(path).c_str(), kExplorerBits));
    ListedRows rows;
    rows.add(path);

    core::RunDelete(rows, runControls(GetParam()));

    EXPECT_EQ(rows.outcomes(), (std::vector<std::optional<core::DeleteOutcome>>{core::DeleteOutcome::Deleted}));
    EXPECT_FALSE(nameExists(path));
    EXPECT_EQ(testsupport::folderNames(tree.path("a")), std::vector<std::string>{}) << "no temporary name is left";
}

// Another program holds the file open with share mode 0: neither the wipe
// nor the plain delete can act on it, the row reads as failed, and the file
// keeps its name, its bytes and its bits.
TEST_P(WindowsDelete, AFileHeldWithoutSharingFailsAndIsLeftUntouched)
{
    const std::string path = tree.writeFile("a/thumbs.db", "held");
    ASSERT_TRUE(::SetFileAttributesW(wideFromUtf8(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ListedRows rows;
    rows.add(path);
    const HANDLE holder = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    core::RunDelete(rows, runControls(GetParam()));
    ::CloseHandle(holder);

    EXPECT_EQ(rows.outcomes(), (std::vector<std::optional<core::DeleteOutcome>>{core::DeleteOutcome::Failed}));
    EXPECT_EQ(tree.readFile("a/thumbs.db"), "held");
    EXPECT_EQ(attributesOf(path) & kExplorerBits, DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
    EXPECT_EQ(testsupport::folderNames(tree.path("a")), std::vector<std::string>{"thumbs.db"});
}

// The folder the scan listed was moved away and another took its path: the
// Delete acts on neither, and both files stay as they were.
TEST_P(WindowsDelete, AFolderSwappedAfterTheScanIsNotActedIn)
{
    const std::string path = tree.writeFile("a/thumbs.db", "listed");
    ListedRows rows;
    rows.add(path);
    ASSERT_TRUE(::MoveFileW(wideFromUtf8(tree.path("a")).c_str(), wideFromUtf8(tree.path("a-moved")).c_str()));
    tree.writeFile("a/thumbs.db", "another folder's");

    core::RunDelete(rows, runControls(GetParam()));

    EXPECT_EQ(rows.outcomes(), (std::vector<std::optional<core::DeleteOutcome>>{core::DeleteOutcome::Failed}));
    EXPECT_EQ(tree.readFile("a/thumbs.db"), "another folder's");
    EXPECT_EQ(tree.readFile("a-moved/thumbs.db"), "listed");
}

// A file put under the listed name after the scan is not the listed file:
// neither is touched, and the row reads failed, as the path still names a
// file. (The listed file is kept elsewhere, so the new one cannot be given
// its file index.)
TEST_P(WindowsDelete, AFileThatTookTheListedNameIsLeftAlone)
{
    const std::string path = tree.writeFile("a/thumbs.db", "listed");
    ListedRows rows;
    rows.add(path);
    tree.makeFolder("kept");
    ASSERT_TRUE(::MoveFileW(wideFromUtf8(path).c_str(), wideFromUtf8(tree.path("kept/thumbs.db")).c_str()));
    tree.writeFile("a/thumbs.db", "someone else's");

    core::RunDelete(rows, runControls(GetParam()));

    EXPECT_EQ(rows.outcomes(), (std::vector<std::optional<core::DeleteOutcome>>{core::DeleteOutcome::Failed}));
    EXPECT_EQ(tree.readFile("a/thumbs.db"), "someone else's");
    EXPECT_EQ(tree.readFile("kept/thumbs.db"), "listed");
}

// Another program moves the listed file away and puts a file of its own
// under the name the Delete is about to remove it by (its own, or the wipe's
// last temporary name), after the Delete has looked at the name and before it
// removes it: the hook runs there. The delete acts on the file it looked at,
// never on the one that took its name. Windows removes the held file under
// the name it was moved to; Wine removes by the path the handle was opened
// by, and leaves a file that has moved from it where it is.
TEST_P(WindowsDelete, AFileSwappedUnderTheNameJustBeforeTheDeleteIsLeftAlone)
{
    const std::string path = tree.writeFile("a/thumbs.db", std::string(5000, 'a'));
    ListedRows rows;
    rows.add(path);
    std::string swappedName;
    platform::injectDeleteFaultsForTesting([&](const platform::NativePath &name) {
        if (swappedName.empty() &&
            ::MoveFileW(wideFromUtf8(tree.path("a/" + name)).c_str(), wideFromUtf8(tree.path("a/moved")).c_str())) {
            swappedName = name;
            tree.writeFile("a/" + name, "someone else's");
        }
        return 0;
    });
    core::RunDelete(rows, runControls(GetParam()));
    platform::injectDeleteFaultsForTesting({});

    ASSERT_FALSE(swappedName.empty());
    EXPECT_EQ(tree.readFile("a/" + swappedName), "someone else's");
    std::vector<std::string> expectedNames{swappedName};
    if (nameExists(tree.path("a/moved")))
        expectedNames.push_back("moved");
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(testsupport::folderNames(tree.path("a")), expectedNames) << "nothing else is made or left";
    // The row follows what the listed path names: the other file, or (after
    // the wipe's renames) nothing.
    const core::DeleteOutcome expected =
        swappedName == "thumbs.db" ? core::DeleteOutcome::Failed : core::DeleteOutcome::Deleted;
    EXPECT_EQ(rows.outcomes(), (std::vector<std::optional<core::DeleteOutcome>>{expected}));
}

// A new file made under the listed name once the listed one was deleted, and
// given its freed file index, is not the listed file: it is left, and its row
// reads failed. FAT and exFAT give a freed directory entry's number to the
// next file made in the folder, and NTFS would not (its index carries a
// sequence number); under Wine the index is the Linux inode number, which
// ext4 gives out again at once.
TEST_P(WindowsDelete, ANewFileThatGotTheListedFilesIndexIsLeftAlone)
{
    const std::string path = tree.writeFile("b/thumbs.db", "listed");
    ListedRows rows;
    rows.add(path);
    const platform::FileIdentity listed = rows.listedFile(0).file;
    waitForTheClock();
    bool reused = false;
    for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
        ASSERT_TRUE(::DeleteFileW(wideFromUtf8(path).c_str()));
        tree.writeFile("b/thumbs.db", "NEW");
        reused = testsupport::listedAsScanned(path).file == listed;
    }
    if (!reused)
        GTEST_SKIP() << "the filesystem gave the new file another index every time";

    core::RunDelete(rows, runControls(GetParam()));

    EXPECT_EQ(rows.outcomes(), (std::vector<std::optional<core::DeleteOutcome>>{core::DeleteOutcome::Failed}));
    EXPECT_EQ(tree.readFile("b/thumbs.db"), "NEW");
    EXPECT_EQ(testsupport::folderNames(tree.path("b")), std::vector<std::string>{"thumbs.db"});
}

// The listed file itself, rewritten after the scan: where the index tells a
// new file from the listed one (NTFS), it is removed; elsewhere (FAT, exFAT,
// Wine) a change after the scan is all that would tell a new file under a
// reused index, so it is left, and its row reads failed.
TEST_P(WindowsDelete, AListedFileChangedAfterTheScanIsRemovedOnlyWhereTheIndexTellsFilesApart)
{
    const std::string path = tree.writeFile("c/thumbs.db", "listed");
    ListedRows rows;
    rows.add(path);
    const platform::FileIdentity listed = rows.listedFile(0).file;
    waitForTheClock();
    tree.writeFile("c/thumbs.db", "rewritten");
    ASSERT_TRUE(testsupport::listedAsScanned(path).file == listed) << "rewritten in place";
    const bool toldApart = listed.toldApartFromReuse(listed);

    core::RunDelete(rows, runControls(GetParam()));

    EXPECT_EQ(rows.outcomes(), (std::vector<std::optional<core::DeleteOutcome>>{
                                   toldApart ? core::DeleteOutcome::Deleted : core::DeleteOutcome::Failed}));
    EXPECT_EQ(nameExists(path), !toldApart);
}

INSTANTIATE_TEST_SUITE_P(, WindowsDelete, ::testing::Bool(), methodName);

// What the wipe's writes and flushes were, and the names in the folder at
// the first write.
class WindowsWipe : public ::testing::Test {
protected:
    struct Event {
        platform::FileEvent kind;
        std::uint64_t offset;
        std::size_t length;
        int fill; // the byte every written byte holds; -1 for mixed or none
        friend bool operator==(const Event &, const Event &) = default;
        friend void PrintTo(const Event &event, std::ostream *out)
        {
            *out << (event.kind == platform::FileEvent::Write ? "write " : "flush ") << event.offset << "+"
                 << event.length << " of " << event.fill;
        }
    };

    void SetUp() override
    {
        platform::observeFileEventsForTesting(
            [this](platform::FileEvent kind, std::uint64_t offset, std::span<const unsigned char> bytes) {
                int fill = bytes.empty() ? -1 : bytes.front();
                for (const unsigned char byte : bytes)
                    fill = byte == bytes.front() ? fill : -1;
                if (events.empty())
                    namesAtFirstWrite = testsupport::folderNames(tree.path("a"));
                events.push_back({kind, offset, bytes.size(), fill});
            });
    }
    void TearDown() override { platform::observeFileEventsForTesting({}); }

    TempTree tree;
    std::vector<Event> events;
    std::vector<std::string> namesAtFirstWrite;
};

// A 5,000-byte file under a request of 3: it is renamed to $TMP<n>.tmp before
// a byte is written, then four passes of 0x00, 0xFF, 0x00, 0xFF, each two
// writes (4096 and 904 bytes) at 64-bit offsets and a flush, one more flush,
// and the file is gone under every name.
TEST_F(WindowsWipe, FourPassesAfterTheRenameAndNothingLeft)
{
    const std::string path = tree.writeFile("a/thumbs.db", std::string(5000, 'a'));

    EXPECT_TRUE(testsupport::wipeAt(path, 3, {}));

    std::vector<Event> expected;
    for (const int fill : {0x00, 0xFF, 0x00, 0xFF}) {
        expected.push_back({platform::FileEvent::Write, 0, 4096, fill});
        expected.push_back({platform::FileEvent::Write, 4096, 904, fill});
        expected.push_back({platform::FileEvent::Flush, 0, 0, -1});
    }
    expected.push_back({platform::FileEvent::Flush, 0, 0, -1});
    EXPECT_EQ(events, expected);
    ASSERT_EQ(namesAtFirstWrite.size(), 1u);
    const std::string &temporary = namesAtFirstWrite.front();
    EXPECT_TRUE(temporary.starts_with("$TMP") && temporary.ends_with(".tmp")) << temporary;
    EXPECT_EQ(testsupport::folderNames(tree.path("a")), std::vector<std::string>{});
}

// A listed file as Explorer leaves it (hidden, system, read-only) takes the
// whole road through its held handle: its bits cleared, renamed, its data
// opened from the handle and overwritten in four passes, renamed again and
// deleted. Its row reads "Deleted!" and nothing is left under any name.
TEST_F(WindowsWipe, AListedReadOnlyFileIsOverwrittenAndItsRowReadsDeleted)
{
    const std::string path = tree.writeFile("a/thumbs.db", std::string(5000, 'a'));
    ASSERT_TRUE(::SetFileAttributesW(wideFromUtf8(path).c_str(), kExplorerBits));
    ListedRows rows;
    rows.add(path);

    core::RunDelete(rows, runControls(true));

    EXPECT_EQ(rows.outcomes(), (std::vector<std::optional<core::DeleteOutcome>>{core::DeleteOutcome::Deleted}));
    const auto writes = std::count_if(events.begin(), events.end(),
                                      [](const Event &event) { return event.kind == platform::FileEvent::Write; });
    EXPECT_EQ(writes, 8) << "four passes of two writes";
    ASSERT_EQ(namesAtFirstWrite.size(), 1u);
    EXPECT_TRUE(namesAtFirstWrite.front().starts_with("$TMP")) << namesAtFirstWrite.front();
    EXPECT_EQ(testsupport::folderNames(tree.path("a")), std::vector<std::string>{});
}

// A wipe that cannot delete its file at the end puts it back under its given
// name, overwritten (every byte 0xFF), and reports failure.
TEST_F(WindowsWipe, AFailedLastDeleteLeavesTheOverwrittenFileUnderItsName)
{
    const std::string path = tree.writeFile("a/thumbs.db", std::string(5000, 'a'));
    platform::injectDeleteFaultsForTesting([](const platform::NativePath &) { return int{ERROR_ACCESS_DENIED}; });
    const bool deleted = testsupport::wipeAt(path, 3, {});
    platform::injectDeleteFaultsForTesting({});

    EXPECT_FALSE(deleted);
    EXPECT_TRUE(tree.readFile("a/thumbs.db") == std::string(5000, '\xFF')) << "not 5000 bytes of 0xFF";
    EXPECT_EQ(testsupport::folderNames(tree.path("a")), std::vector<std::string>{"thumbs.db"});
}

} // namespace
