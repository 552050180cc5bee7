// The command line's --list and the window's scan list the same files in the same order.

#include "qt/ResultList.h"
#include "qt/Unit1.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ListMatchesWindow, ListPrintsTheWindowsRowsInTheirOrder)
{
    const testsupport::TempTree tree = testsupport::fixtures::hiddenAndLinkedTree();
    tree.makeFile("photos/2019/Thumbs.db", 3);
    tree.makeFile("photos/2019/.hidden/thumbs.db", 3);
    tree.makeFile("caf\xE9/THUMBS.DB", 5);
    tree.makeFile("two\nlines/thumbs.db", 1);
    testsupport::ProgramWindows windows;

    windows.form().logic().ScanFolder(tree.root(), "thumbs.db", true);
    testsupport::ChildLaunch launch;
    launch.arguments = {"--list", "--null", tree.root()};
    const testsupport::ChildResult listed = testsupport::runChild(KESTRUNE_PROGRAM, launch);

    ASSERT_EQ(listed.status, 0) << listed.err;
    std::string rows;
    const ResultListModel &model = *windows.form().Rows;
    for (int row = 0; row < model.count(); ++row)
        rows += model.listedFile(row).path + '\0';
    EXPECT_EQ(model.count(), 5); // neither hidden folder is entered; the link to a file counts
    EXPECT_EQ(listed.out, rows);
}

} // namespace
