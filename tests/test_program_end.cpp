// How the program ends while work is under way: the close box, Alt+F4 and the
// termination signals stop a scan or a Delete as Exit does, and the command
// in progress finishes before the window goes away.

#include "qt/Application.h"
#include "qt/PathText.h"
#include "qt/TerminationSignalNotifier.h"
#include "qt/Unit1.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>

namespace {

using testsupport::folderNames;
using testsupport::ProgramWindows;
using testsupport::TempTree;

const QString kDeleted = QStringLiteral("Deleted!");
const QString kFailed = QStringLiteral("Failed to delete...");

// How the user or the system asks the program to end.
struct EndCase {
    const char *name;
    std::function<void(TForm1 &)> end;
};

void PrintTo(const EndCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

// The window manager's close request, as the close box and Alt+F4 send it.
void closeBox(TForm1 &form)
{
    form.windowHandle()->close();
}

std::function<void(TForm1 &)> raiseSignal(int signalNumber)
{
    return [signalNumber](TForm1 &) { ::raise(signalNumber); };
}

const auto kEndCases =
    ::testing::Values(EndCase{"CloseBox", closeBox}, EndCase{"Sigterm", raiseSignal(SIGTERM)},
                      EndCase{"Sigint", raiseSignal(SIGINT)}, EndCase{"Sighup", raiseSignal(SIGHUP)});

std::string caseName(const ::testing::TestParamInfo<EndCase> &testCase)
{
    return testCase.param.name;
}

// Runs `action` once, from the event handling of a running command, as soon
// as `ready` holds.
class WhenReady {
public:
    WhenReady(std::function<bool()> ready, std::function<void()> action)
        : ready_(std::move(ready))
        , action_(std::move(action))
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!ready_())
                return;
            timer_.stop();
            fired_ = true;
            action_();
        });
        timer_.start();
    }
    bool fired() const { return fired_; }

private:
    std::function<bool()> ready_;
    std::function<void()> action_;
    QTimer timer_;
    bool fired_ = false;
};

// The program's windows, shown, with the termination signals wired as the
// program wires them.
class ProgramEnd : public ::testing::Test {
protected:
    TForm1 &form() { return windows.form(); }

    void SetUp() override
    {
        ASSERT_TRUE(terminationSignals.isActive());
        form().show();
        ProgramWindows::settle();
    }

    TempTree tree;
    ProgramWindows windows;
    qt::TerminationSignalNotifier terminationSignals{[this] { RunGuarded([this] { form().Exit1Click(); }); }};
};

class EndDuringDelete : public ProgramEnd, public ::testing::WithParamInterface<EndCase> {};

// The first file is large enough that the request arrives while it is being
// wiped; the two after it are what a run that went on unseen would destroy.
TEST_P(EndDuringDelete, StopsTheWipeAndLeavesTheRestUntouched)
{
    const std::string bigContent(4 << 20, 'b');
    tree.writeFile("big/thumbs.db", bigContent);
    tree.writeFile("later1/thumbs.db", "first kept");
    tree.writeFile("later2/thumbs.db", "second kept");
    for (const char *folder : {"big", "later1", "later2"})
        form().Rows->appendRow(platform::ListedFile{tree.path(std::string(folder) + "/thumbs.db"), {}, {}, 0}, 1,
                               QStringLiteral("Ready..."), true);
    form().Rows->publishPendingRows();
    form().btnDelete->setEnabled(true);
    form().CheckBox1->setChecked(true);

    const platform::NativePath bigFolder = tree.path("big");
    WhenReady duringWipe(
        [&bigFolder] {
            const std::vector<std::string> names = folderNames(bigFolder);
            return !names.empty() && names.front().starts_with("$TMP");
        },
        [this] { GetParam().end(form()); });
    QTest::mouseClick(form().btnDelete, Qt::LeftButton);

    ASSERT_TRUE(duringWipe.fired());
    EXPECT_NE(bStop, 0);
    EXPECT_FALSE(form().isVisible());
    // The file in hand is either whole under its name or gone; never left
    // under a temporary name.
    const std::vector<std::string> left = folderNames(bigFolder);
    EXPECT_TRUE(left.empty() ||
                (left == std::vector<std::string>{"thumbs.db"} && tree.readFile("big/thumbs.db") == bigContent))
        << (left.empty() ? std::string() : left.front());
    EXPECT_EQ(testsupport::shownText(form(), 0, app::ListColumn::Status), left.empty() ? kDeleted : kFailed);
    EXPECT_EQ(testsupport::shownText(form(), 1, app::ListColumn::Status), kFailed);
    EXPECT_EQ(testsupport::shownText(form(), 2, app::ListColumn::Status), kFailed);
    EXPECT_EQ(tree.readFile("later1/thumbs.db"), "first kept");
    EXPECT_EQ(tree.readFile("later2/thumbs.db"), "second kept");
    // The command has finished: the commands it held back are back.
    EXPECT_TRUE(form().btnScan->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndDuringDelete, kEndCases, caseName);

class EndDuringScan : public ProgramEnd, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndDuringScan, StopsTheScanWhichStillFinishes)
{
    for (int i = 0; i < 50; ++i)
        tree.makeFile("f" + std::to_string(i) + "/deeper/thumbs.db", 1);
    WhenReady afterThreeRows([this] { return form().Rows->count() >= 3; }, [this] { GetParam().end(form()); });
    form().Edit1->setText(qt::displayText(tree.root()));
    QTest::mouseClick(form().btnScan, Qt::LeftButton);

    ASSERT_TRUE(afterThreeRows.fired());
    EXPECT_NE(bStop, 0);
    EXPECT_FALSE(form().isVisible());
    EXPECT_LT(form().Rows->count(), 50);
    EXPECT_TRUE(form().btnScan->isEnabled());
    EXPECT_FALSE(form().btnStop->isEnabled());
    EXPECT_EQ(testsupport::columnCaption(form(), app::ListColumn::File),
              QStringLiteral("File (%1)").arg(form().Rows->count()));
}

INSTANTIATE_TEST_SUITE_P(Cases, EndDuringScan, kEndCases, caseName);

TEST_F(ProgramEnd, ASignalWhileIdleClosesTheWindowAtTheNextEventRound)
{
    ::raise(SIGTERM);
    EXPECT_TRUE(form().isVisible()); // the handler itself touches nothing
    ProgramWindows::settle();
    EXPECT_NE(bStop, 0);
    EXPECT_FALSE(form().isVisible());
}

// A program started under nohup keeps ignoring the hang-up; the handlers in
// place before are back once the signals are no longer watched.
TEST(TerminationSignals, AnIgnoredSignalStaysIgnoredAndEarlierHandlersComeBack)
{
    const auto previousHangUp = std::signal(SIGHUP, SIG_IGN);
    int calls = 0;
    {
        const qt::TerminationSignalNotifier signalWatch([&calls] { ++calls; });
        ASSERT_TRUE(signalWatch.isActive());
        ::raise(SIGHUP);
        ::raise(SIGINT);
        ProgramWindows::settle();
        EXPECT_EQ(calls, 1);
    }
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    std::signal(SIGHUP, previousHangUp);
}

} // namespace
