// A folder that vanishes or changes between the window's scan and its Delete:
// the row of the file that went with it reads "Deleted!", and nothing else on
// the disk is touched.

#include "qt/PathText.h"
#include "qt/Unit1.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

using testsupport::ProgramWindows;
using testsupport::SnapshotDetail;
using testsupport::snapshotTree;
using testsupport::TempTree;

// Scans two folders that each hold a thumbs.db through the window, alters the disk behind its
// back, then clicks Delete and compares the rows and the tree with what is expected. Each case
// carries its alteration as a plain function, called after the scan and before the Delete, so the
// list still holds a path where that file no longer is. Every alteration runs with the checkbox
// both off and on.
struct VanishCase {
    const char *name;
    // Changes the tree under "scan/a", whose thumbs.db the scan listed.
    void (*change)(const TempTree &tree);
};

class FolderVanishes : public ::testing::TestWithParam<std::tuple<VanishCase, bool>> {
protected:
    FolderVanishes() { ProgramWindows::settle(); }
    // Declared before the windows, so it is destroyed after them and the folder outlasts the forms
    // that work on it.
    TempTree tree;
    ProgramWindows windows;
};

TEST_P(FolderVanishes, RowReadsDeletedAndNothingElseIsTouched)
{
    const auto &[vanish, permanent] = GetParam();
    tree.writeFile("scan/a/thumbs.db", std::string(5000, 'a'));
    tree.writeFile("scan/b/thumbs.db", std::string(5000, 'b'));
    tree.writeFile("scan/b/photo.jpg", "photo");
    TForm1 &form = windows.form();
    form.CheckBox1->setChecked(permanent);
    form.Edit1->setText(qt::displayText(tree.path("scan")));
    form.btnScan->click();
    ASSERT_EQ(form.Rows->count(), 2);
    // The rows may come in either order: if b/ is listed first, gone is 1 and 1 - gone is 0, the
    // row of the file that stays.
    const int gone = form.Rows->listedFile(0).path == tree.path("scan/a/thumbs.db") ? 0 : 1;
    ASSERT_EQ(form.Rows->listedFile(gone).path, tree.path("scan/a/thumbs.db"));

    vanish.change(tree);
    // Unchecked, the surviving file's row must keep its status and its file through the Delete.
    form.Rows->setChecked(1 - gone, false);
    // Taken after the change, so that only what the Delete itself does can make a difference.
    const std::map<std::string, std::string> before = snapshotTree(tree.path("scan"), SnapshotDetail::Content);
    form.btnDelete->click();

    EXPECT_EQ(testsupport::shownText(form, gone, app::ListColumn::Status), QStringLiteral("Deleted!"));
    EXPECT_EQ(testsupport::shownText(form, 1 - gone, app::ListColumn::Status), QStringLiteral("Ready..."));
    EXPECT_EQ(snapshotTree(tree.path("scan"), SnapshotDetail::Content), before);
}

INSTANTIATE_TEST_SUITE_P(
    , FolderVanishes,
    ::testing::Combine(::testing::Values(VanishCase{"FolderRemoved",
                                                    [](const TempTree &tree) {
                                                        ::unlink(tree.path("scan/a/thumbs.db").c_str());
                                                        ::rmdir(tree.path("scan/a").c_str());
                                                    }},
                                         VanishCase{"FolderReplacedByAFile",
                                                    [](const TempTree &tree) {
                                                        ::unlink(tree.path("scan/a/thumbs.db").c_str());
                                                        ::rmdir(tree.path("scan/a").c_str());
                                                        // The name is free only because the folder was
                                                        // emptied and removed first.
                                                        tree.writeFile("scan/a", "a file named like the folder");
                                                    }},
                                         VanishCase{"FileReplacedByAFolder",
                                                    [](const TempTree &tree) {
                                                        ::unlink(tree.path("scan/a/thumbs.db").c_str());
                                                        // A folder that is not empty now bears the listed
                                                        // name; losing it or its file would show in the
                                                        // snapshot.
                                                        tree.writeFile("scan/a/thumbs.db/inside.txt", "kept");
                                                    }}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<VanishCase, bool>> &param) {
        // Gives each of the six combinations a distinct name, such as FolderRemoved_PlainDelete.
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "_PermanentDelete" : "_PlainDelete");
    });

} // namespace
