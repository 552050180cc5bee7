// The Settings tab's check boxes: loaded from the store when the main window
// is created, saved on every change.

#include "core/Settings.h"
#include "core/uRegistryFunctions.h"
#include "qt/Unit1.h"
#include "qt/uFrmUpdate2.h"
#include "support/StoreGuard.h"
#include "support/TestSupport.h"
#include "update/LocalHttpServer.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::FileSizeLimit;

using testsupport::OtherProgramHoldingTheStore;

using testsupport::Watchdog;

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kKeyLine = "[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\n";
const std::string kStore = "config/Norvasel/Kestrune.reg";

// Checked states of CheckBox1, CheckBox2, CheckBox3, cbxNotifyOnNewVersion.
using BoxStates = std::array<bool, 4>;
constexpr BoxStates kInitialStates = {false, false, false, true};

BoxStates boxStates(const TForm1 &form)
{
    return {form.CheckBox1->isChecked(), form.CheckBox2->isChecked(), form.CheckBox3->isChecked(),
            form.cbxNotifyOnNewVersion->isChecked()};
}

// Each test gets a configuration folder of its own.
class SettingsBoxes : public ::testing::Test {
protected:
    void writeValues(const std::string &lines) const { tree_.writeFile(kStore, kHeader + kKeyLine + lines); }
    std::string store() const { return tree_.readFile(kStore); }

    // Clicks a box the way the user does, on the shown Settings tab.
    static void click(QCheckBox *box)
    {
        TForm1 &form = *Form1;
        form.show();
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        // On the indicator: the box may be wider than its caption.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    // Keeps the language start-up from writing its own value into the store,
    // so that a test can compare the whole file.
    static void holdLanguageStartUp(const testsupport::ProgramWindows &windows) { windows.form().Timer1->stop(); }

    testsupport::TempTree tree_;
    const testsupport::StoreGuard storeGuard_{tree_.path("config")};
};

TEST_F(SettingsBoxes, FirstStartShowsTheDefaultsAndCreatesTheKey)
{
    const testsupport::MessageBoxCatcher boxes;
    const testsupport::ProgramWindows windows;
    EXPECT_EQ(boxStates(windows.form()), kInitialStates);
    EXPECT_EQ(store(), kHeader + kKeyLine + "\n");
    testsupport::ProgramWindows::settle();
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// A loaded value that differs from the box's initial state is written back at
// once, as 1 or 0; one equal to it causes no write at all.
TEST_F(SettingsBoxes, StoredValuesAreLoadedAndChangesWrittenBack)
{
    struct Case {
        const char *what;
        std::string stored;
        BoxStates states;
        std::string storeAfter; // empty: the file is left exactly as it was
    };
    const Case cases[] = {
        {"any nonzero number is true, and is stored back as 1",
         "\"CheckBox1\"=dword:00000005\n",
         {true, false, false, true},
         kHeader + kKeyLine + "\"CheckBox1\"=dword:00000001\n\n"},
        {"notification turned off",
         "\"cbxNotifyOnNewVersion\"=dword:0\n",
         {false, false, false, false},
         kHeader + kKeyLine + "\"cbxNotifyOnNewVersion\"=dword:00000000\n\n"},
        {"values equal to the initial states",
         "; kept as typed\r\n\"CheckBox2\"=dword:0\r\n\"cbxNotifyOnNewVersion\"=dword:1\r\n",
         kInitialStates,
         {}},
        {"every box away from its initial state",
         "\"cbxNotifyOnNewVersion\"=dword:0\n\"CheckBox3\"=dword:2\n\"CheckBox2\"=dword:3\n\"CheckBox1\"=dword:4\n",
         {true, true, true, false},
         kHeader + kKeyLine +
             "\"cbxNotifyOnNewVersion\"=dword:00000000\n\"CheckBox3\"=dword:00000001\n"
             "\"CheckBox2\"=dword:00000001\n\"CheckBox1\"=dword:00000001\n\n"},
    };
    const testsupport::MessageBoxCatcher boxes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeValues(c.stored);
        const std::string before = store();

        const testsupport::ProgramWindows windows;
        holdLanguageStartUp(windows);
        EXPECT_EQ(boxStates(windows.form()), c.states);
        EXPECT_EQ(store(), c.storeAfter.empty() ? before : c.storeAfter);
    }
    testsupport::ProgramWindows::settle();
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// A value that cannot be read as a Boolean shows its error through the
// application's error handling; the values after it are not loaded, and the
// window still opens and works.
TEST_F(SettingsBoxes, UnreadableValueEndsTheLoading)
{
    const std::string laterValues = "\"CheckBox2\"=dword:1\n\"CheckBox3\"=dword:1\n\"cbxNotifyOnNewVersion\"=dword:0\n";
    struct Case {
        std::string stored;
        QString message;
        BoxStates states;
    };
    const Case cases[] = {
        {"\"CheckBox1\"=\"a\"\n" + laterValues, QStringLiteral("Kestrune|Invalid data type for 'CheckBox1'"),
         kInitialStates},
        {"\"CheckBox1\"=\"ab\"\n" + laterValues, QStringLiteral("Kestrune|Failed to get data for 'CheckBox1'"),
         kInitialStates},
        {"\"CheckBox1\"=dword:1\n\"CheckBox2\"=dword:1\n\"CheckBox3\"=hex:01\n\"cbxNotifyOnNewVersion\"=dword:0\n",
         QStringLiteral("Kestrune|Invalid data type for 'CheckBox3'"),
         {true, true, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        writeValues(c.stored);
        const testsupport::MessageBoxCatcher boxes;

        const testsupport::ProgramWindows windows;
        EXPECT_EQ(boxStates(windows.form()), c.states);
        windows.form().show();
        testsupport::ProgramWindows::settle(50);
        EXPECT_EQ(boxes.seen(), QStringList{c.message});

        EXPECT_TRUE(windows.form().isVisible());
        click(windows.form().cbxNotifyOnNewVersion);
        EXPECT_FALSE(windows.form().cbxNotifyOnNewVersion->isChecked());
        EXPECT_NE(store().find("\"cbxNotifyOnNewVersion\"=dword:00000000"), std::string::npos) << store();
    }
}

// The write-back of a loaded value fails: that too ends the loading.
TEST_F(SettingsBoxes, FailedWriteBackEndsTheLoading)
{
    writeValues("\"CheckBox1\"=dword:5\n\"CheckBox2\"=dword:1\n");
    const std::string before = store();
    const testsupport::MessageBoxCatcher boxes;
    {
        const FileSizeLimit limit(16);
        const testsupport::ProgramWindows windows;
        holdLanguageStartUp(windows);
        testsupport::ProgramWindows::settle(50);

        EXPECT_EQ(boxes.seen(), QStringList{QStringLiteral("Kestrune|Failed to set data for 'CheckBox1'")});
        EXPECT_EQ(boxStates(windows.form()), (BoxStates{true, false, false, true}));
    }
    EXPECT_EQ(store(), before);
}

TEST_F(SettingsBoxes, EveryClickSavesTheNewState)
{
    const testsupport::MessageBoxCatcher boxes;
    const testsupport::ProgramWindows windows;
    holdLanguageStartUp(windows);
    TForm1 &form = windows.form();

    click(form.cbxNotifyOnNewVersion);
    EXPECT_EQ(store(), kHeader + kKeyLine + "\"cbxNotifyOnNewVersion\"=dword:00000000\n\n");
    click(form.cbxNotifyOnNewVersion);
    click(form.CheckBox2);
    EXPECT_EQ(store(),
              kHeader + kKeyLine + "\"cbxNotifyOnNewVersion\"=dword:00000001\n\"CheckBox2\"=dword:00000001\n\n");

    // A save that fails is reported, and the program goes on.
    const std::string before = store();
    {
        const FileSizeLimit limit(16);
        click(form.CheckBox2);
        testsupport::ProgramWindows::settle();
    }
    EXPECT_EQ(boxes.seen(), QStringList{QStringLiteral("Kestrune|Failed to set data for 'CheckBox2'")});
    EXPECT_FALSE(form.CheckBox2->isChecked());
    EXPECT_EQ(store(), before);
    click(form.CheckBox1);
    EXPECT_NE(store().find("\"CheckBox1\"=dword:00000001"), std::string::npos);
}

TEST_F(SettingsBoxes, TheBoxesShowWhatWasLeftAfterARestart)
{
    {
        const testsupport::ProgramWindows windows;
        holdLanguageStartUp(windows);
        click(windows.form().CheckBox1);
        click(windows.form().CheckBox3);
        click(windows.form().cbxNotifyOnNewVersion);
    }
    const testsupport::ProgramWindows restarted;
    holdLanguageStartUp(restarted);
    EXPECT_TRUE(restarted.form().CheckBox1->isChecked());
    EXPECT_FALSE(restarted.form().CheckBox2->isChecked());
    EXPECT_TRUE(restarted.form().CheckBox3->isChecked());
    EXPECT_FALSE(restarted.form().cbxNotifyOnNewVersion->isChecked());
}

TEST_F(SettingsBoxes, DamagedStoreShowsDefaultsAndIsKeptAside)
{
    const std::string damaged = kHeader + kKeyLine + "\"CheckBox1\"=dword:1\n\"CheckBox2\"=dwo";
    tree_.writeFile(kStore, damaged);
    const testsupport::MessageBoxCatcher boxes;

    const testsupport::ProgramWindows windows;
    holdLanguageStartUp(windows);
    EXPECT_EQ(boxStates(windows.form()), kInitialStates);
    EXPECT_EQ(store(), damaged);

    click(windows.form().CheckBox3);
    EXPECT_EQ(tree_.readFile(kStore + ".bad"), damaged);
    EXPECT_EQ(store(), kHeader + kKeyLine + "\"CheckBox3\"=dword:00000001\n\n");
    testsupport::ProgramWindows::settle();
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// A store that cannot be opened for writing (here a file stands where its
// folder belongs): defaults, no message, and clicks save nothing.
TEST_F(SettingsBoxes, UnusableStoreIsSilent)
{
    tree_.writeFile("config/Norvasel", "not a folder");
    const testsupport::MessageBoxCatcher boxes;

    const testsupport::ProgramWindows windows;
    EXPECT_EQ(boxStates(windows.form()), kInitialStates);
    click(windows.form().CheckBox1);
    testsupport::ProgramWindows::settle(50);

    EXPECT_TRUE(windows.form().CheckBox1->isChecked());
    EXPECT_EQ(tree_.readFile("config/Norvasel"), "not a folder");
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// Runs the event loop until `done` holds; the watchdog ends a test whose
// condition never comes.
template <typename Condition> void settleUntil(Condition done)
{
    while (!done())
        testsupport::ProgramWindows::settle(20);
}

// Another program holds the store through the start: after one short wait
// the boxes show their initial states and one message says so and who holds
// it; nothing is written over the stored values, the language's included.
// Once the store is free, the boxes show the stored values and a change made
// meanwhile is saved.
TEST_F(SettingsBoxes, StoreHeldByAnotherProgramAtStart)
{
    const Watchdog watchdog;
    core::RegSetLockWaitsForTesting(std::chrono::milliseconds(200), std::chrono::milliseconds(20));
    writeValues("\"CheckBox1\"=dword:00000001\n\"cbxNotifyOnNewVersion\"=dword:00000000\n\"cbLang\"=\"Polski\"\n");
    const std::string stored = store();
    OtherProgramHoldingTheStore other(tree_.path(kStore + ".lock"));
    ASSERT_TRUE(other.holding());
    const testsupport::MessageBoxCatcher boxes;

    const testsupport::ProgramWindows windows;
    TForm1 &form = windows.form();
    testsupport::ProgramWindows::settle(100);
    EXPECT_EQ(boxStates(form), kInitialStates);
    ASSERT_EQ(boxes.seen().size(), 1) << boxes.seen().join(u'\n').toStdString();
    EXPECT_TRUE(boxes.seen()[0].startsWith(QStringLiteral("Kestrune|The settings could not be read")));
    EXPECT_TRUE(boxes.seen()[0].contains(QStringLiteral("Process %1").arg(other.pid())));
    EXPECT_EQ(store(), stored);

    // The box shows "Notify me" ticked, its initial state, but the stored
    // choice is not to be told: the automatic check asks nobody.
    {
        testhttp::LocalHttpServer server(testhttp::Reply::ok("Version=1.3.0.0"));
        qputenv("KESTRUNE_VERSION_URL", QByteArray::fromStdString(server.url()));
        windows.dialog().Timer1Timer();
        qunsetenv("KESTRUNE_VERSION_URL");
        EXPECT_TRUE(server.requests().empty());
    }

    click(form.CheckBox3);
    testsupport::ProgramWindows::settle(50);
    EXPECT_TRUE(form.CheckBox3->isChecked());
    EXPECT_EQ(store(), stored);

    other.release();
    settleUntil([&form] { return form.CheckBox1->isChecked(); });
    EXPECT_EQ(boxStates(form), (BoxStates{true, false, true, false}));
    EXPECT_EQ(store(), kHeader + kKeyLine +
                           "\"CheckBox1\"=dword:00000001\n\"cbxNotifyOnNewVersion\"=dword:00000000\n"
                           "\"cbLang\"=\"Polski\"\n\"CheckBox3\"=dword:00000001\n\n");
    EXPECT_EQ(boxes.seen().size(), 1);
}

// The store is taken by another program while the window runs: a click does
// not block, the user is told once that the change waits, and every change
// is saved when the store is free.
TEST_F(SettingsBoxes, ChangesWhileAnotherProgramHoldsTheStoreAreSavedWhenItIsFree)
{
    const Watchdog watchdog;
    core::RegSetLockWaitsForTesting(std::chrono::milliseconds(200), std::chrono::milliseconds(20));
    const testsupport::MessageBoxCatcher boxes;
    const testsupport::ProgramWindows windows;
    holdLanguageStartUp(windows);
    TForm1 &form = windows.form();
    const std::string stored = store();

    OtherProgramHoldingTheStore other(tree_.path(kStore + ".lock"));
    ASSERT_TRUE(other.holding());
    click(form.CheckBox2);
    click(form.CheckBox1);
    testsupport::ProgramWindows::settle(50);
    EXPECT_EQ(store(), stored);
    ASSERT_EQ(boxes.seen().size(), 1) << boxes.seen().join(u'\n').toStdString();
    EXPECT_TRUE(boxes.seen()[0].startsWith(QStringLiteral("Kestrune|The setting could not be saved")));
    EXPECT_TRUE(boxes.seen()[0].contains(QStringLiteral("Process %1").arg(other.pid())));

    other.release();
    const std::string expected = kHeader + kKeyLine + "\"CheckBox1\"=dword:00000001\n\"CheckBox2\"=dword:00000001\n\n";
    settleUntil([&] { return store() == expected; });
    EXPECT_EQ(boxStates(form), (BoxStates{true, true, false, true}));
    EXPECT_EQ(boxes.seen().size(), 1);
}

// A read elsewhere (the language's) found the store held, and nothing is
// written before a read gets it again: a change of a box made after the store
// is free is still saved.
TEST_F(SettingsBoxes, ChangeAfterAnotherReadFoundTheStoreHeldIsSaved)
{
    const Watchdog watchdog;
    core::RegSetLockWaitsForTesting(std::chrono::milliseconds(200), std::chrono::milliseconds(20));
    const testsupport::MessageBoxCatcher boxes;
    const testsupport::ProgramWindows windows;
    holdLanguageStartUp(windows);
    {
        OtherProgramHoldingTheStore other(tree_.path(kStore + ".lock"));
        ASSERT_TRUE(other.holding());
        EXPECT_EQ(core::RegReadString(core::HKEY_CURRENT_USER, core::sRegKey, "cbLang").value, "");
    }
    click(windows.form().CheckBox3);
    settleUntil([&] { return store() == kHeader + kKeyLine + "\"CheckBox3\"=dword:00000001\n\n"; });
    EXPECT_TRUE(windows.form().CheckBox3->isChecked());
    testsupport::ProgramWindows::settle(50);
    EXPECT_TRUE(boxes.seen().isEmpty()) << "the store was free by the time of the change";
}

// The settings as a value, without a window: the store under a key of its
// own, so that nothing else of the program reads or writes it meanwhile.
class SettingsValue : public ::testing::Test {
protected:
    testsupport::TempTree tree_;
    const testsupport::StoreGuard store_{tree_.path("config")};
    const std::string keyLine_ = "[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\n";
    core::SettingsStore settings_{"\\Software\\Norvasel\\Kestrune\\"};
};

// Loading takes the stored values and writes back only those that differ
// from the values held; the first unreadable value ends it, without a write.
TEST_F(SettingsValue, LoadingWritesBackOnlyWhatDiffersAndStopsAtTheFirstError)
{
    store_.write(kHeader + keyLine_ +
                 "\"CheckBox1\"=dword:7\n\"CheckBox2\"=dword:0\n\"CheckBox3\"=\"x\"\n"
                 "\"cbxNotifyOnNewVersion\"=dword:0\n");
    const core::SettingsStore::Loaded loaded = settings_.load();

    ASSERT_TRUE(loaded.error);
    EXPECT_EQ(loaded.error->message(), "Invalid data type for 'CheckBox3'");
    EXPECT_FALSE(loaded.busy);
    EXPECT_EQ(settings_.values(), (core::Settings{true, false, false, true}));
    EXPECT_EQ(store_.read(), kHeader + keyLine_ +
                                 "\"CheckBox1\"=dword:00000001\n\"CheckBox2\"=dword:00000000\n\"CheckBox3\"=\"x\"\n"
                                 "\"cbxNotifyOnNewVersion\"=dword:00000000\n\n");
}

// While the store is held the values stay, changes wait in the order of the
// settings, and nothing is written; catching up reads first, then saves.
TEST_F(SettingsValue, ChangesWhileTheStoreIsHeldWaitForIt)
{
    const Watchdog watchdog;
    core::RegSetLockWaitsForTesting(std::chrono::milliseconds(100), std::chrono::milliseconds(10));
    store_.write(kHeader + keyLine_ + "\"CheckBox1\"=dword:1\n");
    const std::string stored = store_.read();
    OtherProgramHoldingTheStore other(store_.lockPath());
    ASSERT_TRUE(other.holding());

    EXPECT_TRUE(settings_.load().busy);
    EXPECT_EQ(settings_.values(), core::Settings{});
    EXPECT_FALSE(settings_.change(core::Setting::CheckBox3, true).error);
    EXPECT_FALSE(settings_.change(core::Setting::CheckBox2, true).error);
    EXPECT_FALSE(settings_.catchUp().done);
    EXPECT_TRUE(settings_.behind());
    EXPECT_EQ(store_.read(), stored);

    other.release();
    const core::SettingsStore::CaughtUp caughtUp = settings_.catchUp();
    EXPECT_TRUE(caughtUp.done);
    EXPECT_FALSE(caughtUp.loadError);
    EXPECT_FALSE(settings_.behind());
    EXPECT_EQ(settings_.values(), (core::Settings{true, true, true, true}));
    EXPECT_EQ(store_.read(), kHeader + keyLine_ +
                                 "\"CheckBox1\"=dword:00000001\n\"CheckBox2\"=dword:00000001\n"
                                 "\"CheckBox3\"=dword:00000001\n\n");
}

} // namespace
