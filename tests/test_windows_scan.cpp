// The folder walk on Windows: hidden and system bits set with SetFileAttributesW, the order of rows, backslash paths,
// size texts.

#include "core/FileSizeText.h"
#include "core/FolderScan.h"
#include "platform/FolderListing.h"
#include "platform/WideText.h"
#include "support/TestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::TempTree;

namespace {

using platform::win32::wideFromUtf8;

void setAttributes(const std::string &path, DWORD attributes)
{
    ASSERT_TRUE(::SetFileAttributesW(wideFromUtf8(path).c_str(), attributes)) << path;
}

struct Row {
    std::string path;
    std::uint64_t size;
    friend bool operator==(const Row &, const Row &) = default;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.path << " (" << row.size << ")";
}

std::vector<Row> scan(const std::string &folder, bool recurse = true)
{
    std::vector<Row> rows;
    core::WalkHooks hooks;
    hooks.onFile = [&rows](const core::FoundFile &found) { rows.push_back({found.listed.path, found.size}); };
    core::WalkFolders(folder, "thumbs.db", recurse, hooks);
    return rows;
}

// A thumbs.db carries the hidden and system bits as Explorer leaves it, often
// read-only too; the scan lists it all the same. A hidden or a system folder
// is never entered, however deep what it holds, while a folder named like the
// file is searched like any other.
TEST(WindowsScan, FilesAreFoundWhateverTheirBitsAndHiddenOrSystemFoldersAreNotEntered)
{
    TempTree tree;
    tree.makeFile("plain/thumbs.db", 1);
    tree.makeFile("marked/Thumbs.db", 2);
    tree.makeFile("hidden/thumbs.db", 3);
    tree.makeFile("system/deep/thumbs.db", 4);
    tree.makeFile("thumbs.db/THUMBS.DB", 5);
    setAttributes(tree.path("marked/Thumbs.db"),
                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    setAttributes(tree.path("hidden"), FILE_ATTRIBUTE_HIDDEN);
    setAttributes(tree.path("system"), FILE_ATTRIBUTE_SYSTEM);

    std::vector<Row> rows = scan(tree.root());
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.path < b.path; });
    EXPECT_EQ(rows, (std::vector<Row>{{tree.path("marked/Thumbs.db"), 2},
                                      {tree.path("plain/thumbs.db"), 1},
                                      {tree.path("thumbs.db/THUMBS.DB"), 5}}));
}

// A folder's own files come before those of its sub-folders, and the paths
// are the folder searched, one backslash, the name as stored: the same with
// or without a trailing backslash on the folder.
TEST(WindowsScan, AFoldersOwnFilesComeFirstWithOneBackslashWhateverTheFolderEndsIn)
{
    TempTree tree;
    tree.makeFile("a/thumbs.db", 1);
    tree.makeFile("a/b/thumbs.db", 2);
    tree.makeFile("a/b/c/thumbs.db", 3);
    const std::string folder = tree.path("a");
    const std::vector<Row> expected{
        {folder + "\\thumbs.db", 1}, {folder + "\\b\\thumbs.db", 2}, {folder + "\\b\\c\\thumbs.db", 3}};
    EXPECT_EQ(scan(folder), expected);
    EXPECT_EQ(scan(folder + "\\"), expected);
    EXPECT_EQ(scan(folder, false), std::vector<Row>(expected.begin(), expected.begin() + 1));
}

// The bits come from the search itself: a file's hidden and system bits are
// reported (the walk ignores them for files), and the size is the full 64
// bits of the find data.
TEST(WindowsScan, TheListingCarriesTheBitsAndSizeOfTheFindData)
{
    TempTree tree;
    tree.makeFile("thumbs.db", 7);
    tree.makeFolder("sub");
    setAttributes(tree.path("thumbs.db"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    setAttributes(tree.path("sub"), FILE_ATTRIBUTE_HIDDEN);
    const auto contents =
        platform::readFolder(tree.root(), [](const std::string &name) { return name == "thumbs.db"; });
    ASSERT_TRUE(contents.has_value());
    bool sawFile = false;
    bool sawFolder = false;
    for (const platform::FolderEntry &entry : contents->entries) {
        if (entry.name == "thumbs.db") {
            sawFile = true;
            EXPECT_FALSE(entry.isFolder);
            EXPECT_TRUE(entry.hidden);
            EXPECT_TRUE(entry.system);
            EXPECT_EQ(entry.size, 7u);
            EXPECT_TRUE(entry.identity.known());
        } else if (entry.name == "sub") {
            sawFolder = true;
            EXPECT_TRUE(entry.isFolder);
            EXPECT_TRUE(entry.hidden);
            EXPECT_FALSE(core::IsWalkedSubFolder(entry));
        }
    }
    EXPECT_TRUE(sawFile);
    EXPECT_TRUE(sawFolder);
}

// A junction or directory link back up the tree is a folder to the search,
// but a folder already entered is never entered again, so the walk ends and
// lists each file once.
TEST(WindowsScan, ALinkBackUpTheTreeIsNotFollowedRoundAgain)
{
    TempTree tree;
    tree.makeFile("photos/thumbs.db", 1);
    if (!::CreateSymbolicLinkW(wideFromUtf8(tree.path("photos/loop")).c_str(), wideFromUtf8(tree.root()).c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "cannot make a directory link here (error " << ::GetLastError() << ")";
    EXPECT_EQ(scan(tree.root()), (std::vector<Row>{{tree.path("photos/thumbs.db"), 1}}));
}

struct SizeCase {
    std::uint64_t size;
    const char *text;
};

class WindowsSizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowsSizeText, FollowsTheStrictBoundariesAndRoundsHalvesUp)
{
    EXPECT_EQ(core::FormatFileSize(GetParam().size, "."), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(, WindowsSizeText,
                         ::testing::Values(SizeCase{0, " bytes"}, SizeCase{1024, "1024 bytes"},
                                           SizeCase{1152, "1.13 KB"}, SizeCase{1048576, "1024 KB"},
                                           SizeCase{1073741824, "1024 MB"},
                                           SizeCase{5ull * 1073741824 + 536870912, "5.5 GB"}));

} // namespace
