// Folders and files dragged from a file manager onto the main window: real drag and drop events on the folder box and
// the result list.

#include "qt/PathText.h"
#include "qt/Unit1.h"
#include "support/QtTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using testsupport::ProgramWindows;
using testsupport::TempTree;

// A drag as a file manager makes it: the items as a text/uri-list, their
// bytes percent-encoded (a name that is not UTF-8 stays so), the same
// addresses as plain text, offered to be copied, moved or linked unless told
// otherwise.
struct Drag {
    QByteArray uriList;
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
};

// The outcome of one drag: whether the control took it when it came in, and
// what it was told to do with it when it was dropped.
struct DragOutcome {
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

enum class Target { FolderBox, List };

class FolderDrop : public ::testing::Test {
protected:
    FolderDrop() { form().Edit1->setText(QStringLiteral("/srv/photos")); }

    TForm1 &form() { return windows_.form(); }

    QWidget *widget(Target target)
    {
        return target == Target::FolderBox ? static_cast<QWidget *>(form().Edit1) : form().ListView1->viewport();
    }

    // Sends the drag in, moves it and drops it where the widget's middle is.
    DragOutcome dragOnto(Target target, const Drag &drag)
    {
        QWidget *onto = widget(target);
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), drag.uriList);
        data.setText(QString::fromLatin1(drag.uriList).trimmed());
        const QPoint middle = onto->rect().center();
        DragOutcome outcome;
        QDragEnterEvent enter(middle, drag.actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto, &enter);
        outcome.enterAccepted = enter.isAccepted();
        if (!outcome.enterAccepted)
            return outcome;
        QDragMoveEvent move(middle, drag.actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto, &move);
        QDropEvent drop(QPointF(middle), drag.actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto, &drop);
        outcome.dropAccepted = drop.isAccepted();
        outcome.dropAction = drop.dropAction();
        return outcome;
    }

    static QByteArray uriOf(const platform::NativePath &path)
    {
        const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
        return "file://" + bytes.toPercentEncoding("/") + "\r\n";
    }

    TempTree tree_;
    ProgramWindows windows_;
};

// ---- What goes into the folder box ------------------------------------------

struct DropCase {
    const char *name;
    Target target;
    const char *dragged; // made in the tree: a folder, or a file when it has a '.'
    const char *taken;   // the folder the box then holds, relative to the tree
};

void PrintTo(const DropCase &c, std::ostream *out)
{
    *out << c.name;
}

class FolderDropTakes : public FolderDrop, public ::testing::WithParamInterface<DropCase> {};

TEST_P(FolderDropTakes, TheFolderReplacesTheFolderBoxTextAndIsScanned)
{
    const DropCase &c = GetParam();
    const std::string dragged(c.dragged);
    const platform::NativePath path =
        dragged.find('.') == std::string::npos ? tree_.makeFolder(dragged) : tree_.makeFile(dragged, 1);
    const platform::NativePath taken = tree_.path(c.taken);
    tree_.makeFile(std::string(c.taken) + "/thumbs.db", 1);

    const DragOutcome outcome = dragOnto(c.target, Drag{uriOf(path)});

    EXPECT_TRUE(outcome.enterAccepted);
    EXPECT_TRUE(outcome.dropAccepted);
    EXPECT_EQ(outcome.dropAction, Qt::LinkAction) << "only the name is taken, nothing is moved";
    EXPECT_EQ(form().Edit1->text(), qt::displayText(taken));
    ASSERT_EQ(form().logic().folderInFolderBox(), taken);
    // Scan acts on the folder's exact bytes.
    form().btnScan->click();
    ASSERT_EQ(form().Rows->count(), 1);
    EXPECT_EQ(form().Rows->listedFile(0).path, taken + "/thumbs.db");
}

INSTANTIATE_TEST_SUITE_P(
    , FolderDropTakes,
    ::testing::Values(DropCase{"FolderOnTheFolderBox", Target::FolderBox, "photos/2017", "photos/2017"},
                      DropCase{"FolderOnTheList", Target::List, "photos/2017", "photos/2017"},
                      DropCase{"FileGivesItsFolder", Target::FolderBox, "photos/2017/beach.jpg", "photos/2017"},
                      DropCase{"FileOnTheListGivesItsFolder", Target::List, "photos/2017/beach.jpg", "photos/2017"},
                      DropCase{"NameThatIsNotUtf8", Target::FolderBox, "caf\xE9 photos", "caf\xE9 photos"},
                      DropCase{"NameThatIsNotUtf8OnTheList", Target::List, "caf\xE9/x\xFF", "caf\xE9/x\xFF"},
                      DropCase{"FileInAFolderNotUtf8", Target::List, "caf\xE9/thumbs.db.bak", "caf\xE9"}),
    [](const ::testing::TestParamInfo<DropCase> &param) { return std::string(param.param.name); });

TEST_F(FolderDrop, AFolderWithATrailingSlashIsTakenWithout)
{
    const platform::NativePath folder = tree_.makeFolder("photos");

    dragOnto(Target::FolderBox, Drag{uriOf(folder + "/")});

    EXPECT_EQ(form().logic().folderInFolderBox(), folder);
}

TEST_F(FolderDrop, OfSeveralItemsTheFirstLocalOneCounts)
{
    const platform::NativePath first = tree_.makeFolder("first");
    const platform::NativePath second = tree_.makeFolder("second");

    dragOnto(Target::List, Drag{"https://example.org/album\r\n" + uriOf(first) + uriOf(second)});

    EXPECT_EQ(form().logic().folderInFolderBox(), first);
}

TEST_F(FolderDrop, TheRootStaysTheRoot)
{
    dragOnto(Target::FolderBox, Drag{"file:///\r\n"});

    EXPECT_EQ(form().logic().folderInFolderBox(), "/");
}

// ---- What is refused ---------------------------------------------------------

struct RefusedCase {
    const char *name;
    Target target;
    Drag drag;
};

void PrintTo(const RefusedCase &c, std::ostream *out)
{
    *out << c.name;
}

class FolderDropRefuses : public FolderDrop, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FolderDropRefuses, TheFolderBoxKeepsItsText)
{
    const RefusedCase &c = GetParam();

    const DragOutcome outcome = dragOnto(c.target, c.drag);

    EXPECT_FALSE(outcome.enterAccepted && outcome.dropAccepted);
    EXPECT_EQ(form().Edit1->text(), QStringLiteral("/srv/photos")) << "nor is the address put in as text";
}

INSTANTIATE_TEST_SUITE_P(
    , FolderDropRefuses,
    ::testing::Values(RefusedCase{"AWebAddress", Target::FolderBox, Drag{"https://example.org/photos/\r\n"}},
                      RefusedCase{"AWebAddressOnTheList", Target::List, Drag{"https://example.org/photos/\r\n"}},
                      RefusedCase{"ARemoteFolder", Target::List, Drag{"sftp://host/srv/photos\r\n"}},
                      RefusedCase{"AMoveAlone", Target::FolderBox, Drag{"file:///tmp\r\n", Qt::MoveAction}},
                      RefusedCase{"NothingAtAll", Target::List, Drag{""}}),
    [](const ::testing::TestParamInfo<RefusedCase> &param) { return std::string(param.param.name); });

TEST_F(FolderDrop, TypedTextDroppedOnTheFolderBoxIsStillInsertedAsText)
{
    QMimeData data;
    data.setText(QStringLiteral("/2017"));
    QLineEdit &box = *form().Edit1;
    // Past the end of the box's short text.
    const QPoint end(box.width() - 4, box.height() / 2);

    QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &enter);
    QDragMoveEvent move(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &move);
    QDropEvent drop(QPointF(end), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &drop);

    EXPECT_TRUE(box.text().startsWith(QStringLiteral("/srv/photos")));
    EXPECT_TRUE(box.text().contains(QStringLiteral("/2017"))) << box.text().toStdString();
}

} // namespace
