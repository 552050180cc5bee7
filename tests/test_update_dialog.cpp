// The update notice: the automatic daily check with its stored time, the
// check from the Help menu with its message boxes, and the dialog's buttons,
// run with the real windows offscreen against a real HTTP server.

#include "support/SettingsValues.h"
#include "support/TestSupport.h"
#include "support/UpdateResultText.h"
#include "update/LocalHttpServer.h"

#include "core/UpdateCheckTime.h"
#include "qt/FrequentPump.h"
#include "qt/RegistryException.h"
#include "qt/Unit1.h"
#include "qt/uFrmUpdate2.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

// Texts in failure messages as text, not as code units.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono;
using testhttp::LocalHttpServer;
using testhttp::Reply;

constexpr const char *kLastUpdateCheck = "LastUpdateCheck";
const QString kNewVersionAnnounced = QStringLiteral("The new version v1.3.0.0 is available for download.");
// 5 March 2014, 17:45:09: the fixed "now" of these tests.
const core::LocalTime kNow = local_days{2014y / March / 5} + 17h + 45min + 9s;
const QString kNowText = QStringLiteral("05/03/2014 17:45:09");

bool hasStoredTime()
{
    return testsupport::settings::exists(kLastUpdateCheck);
}

QString storedTime()
{
    return QString::fromStdString(testsupport::settings::readString(kLastUpdateCheck));
}

void storeTime(const QString &text)
{
    testsupport::settings::writeString(kLastUpdateCheck, text.toStdString());
}

// Runs `whileShown` from inside the dialog's modal loop, once it shows. The
// action must close the dialog.
void whenShown(TFrmUpdate2 &dialog, std::function<void()> whileShown)
{
    auto *poll = new QTimer(&dialog);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &dialog, whileShown = std::move(whileShown)] {
        if (!dialog.isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        whileShown();
    });
    poll->start();
}

// The program as it starts: settings in a folder of their own, the program
// folder holding the built window (version 1.2.0.0) and Langs/, the clock
// fixed. The dialog's own timer is stopped; tests run its handler directly.
class UpdateNotice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
            qunsetenv(name);
    }

    void SetUp() override
    {
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(tree_.path("config")));
        // An English language file, so that English is chosen at start-up and
        // tests can put translations into it.
        setTranslation("The new version %S is available for download.");
        tree_.makeLink("program/kestrune-qt", KESTRUNE_WINDOW_PROGRAM);
        core::SetLocalClockForTesting([this] { return now_; });

        windows_.emplace(tree_.path("program/"));
        testsupport::ProgramWindows::settle(); // the language start-up
        dialog().Timer1->stop();
    }

    void TearDown() override
    {
        windows_.reset();
        core::SetLocalClockForTesting({});
        qunsetenv("KESTRUNE_VERSION_URL");
        qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    }

    TForm1 &form() const { return windows_->form(); }
    TFrmUpdate2 &dialog() const { return windows_->dialog(); }

    static void askAt(const std::string &url) { qputenv("KESTRUNE_VERSION_URL", QByteArray::fromStdString(url)); }
    static std::string refusedUrl() { return "http://127.0.0.1:" + std::to_string(testhttp::refusedPort()) + "/"; }

    void setTranslation(const std::string &sUpdate3) const
    {
        tree_.writeFile("program/Langs/English.ini", "[Language]\nsUpdate3=" + sUpdate3 + "\n");
    }

    testsupport::TempTree tree_;
    QByteArray savedConfigHome_;
    core::LocalTime now_ = kNow;
    std::optional<testsupport::ProgramWindows> windows_;
};

TEST_F(UpdateNotice, AutomaticCheckAsksAtMostOnceADay)
{
    const struct {
        const char *what;
        std::optional<QString> stored; // nothing: no value at all
        bool asks;
    } cases[] = {
        {"no value", std::nullopt, true},
        {"empty value", QString(), true},
        {"exactly one day ago", QStringLiteral("04/03/2014 17:45:09"), false},
        {"one day and one second ago", QStringLiteral("04/03/2014 17:45:08"), true},
        {"two days ahead (clock set back)", QStringLiteral("07/03/2014 17:45:09"), true},
        {"hand-edited short form, a day and nine seconds ago", QStringLiteral(" 4/3/2014 17:45 "), true},
        {"an hour ago", QStringLiteral("05/03/2014 16:45:09"), false},
    };
    int caseNumber = 0;
    for (const auto &check : cases) {
        SCOPED_TRACE(check.what);
        // Each case starts from a store of its own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(tree_.path("config-" + std::to_string(++caseNumber))));
        if (check.stored)
            storeTime(*check.stored);
        LocalHttpServer server(Reply::ok("Version=1.2.0.0\r\n"));
        askAt(server.url());

        dialog().Timer1Timer();

        EXPECT_EQ(server.requests().size(), check.asks ? 1U : 0U);
        // A query that found no new version stores the time; a skipped one
        // leaves the value as it was.
        EXPECT_EQ(storedTime(), check.asks ? kNowText : check.stored.value_or(QString()));
        EXPECT_FALSE(dialog().isVisible());
    }
}

TEST_F(UpdateNotice, UnreadableStoredTimeIsReplacedWithoutAsking)
{
    storeTime(QStringLiteral("yesterday"));
    LocalHttpServer server(Reply::ok("Version=1.3.0.0"));
    askAt(server.url());

    dialog().Timer1Timer();

    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(storedTime(), kNowText);
}

TEST_F(UpdateNotice, StoredTimeKeepsItsSeparatorsInAnyLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LocalHttpServer server(Reply::ok("Version=1.2.0.0"));
    askAt(server.url());

    dialog().Timer1Timer();
    EXPECT_EQ(storedTime(), kNowText);

    // The next start, a day later to the second, reads it back: no query.
    now_ += days{1};
    dialog().Timer1Timer();
    EXPECT_EQ(server.requests().size(), 1U);
    QLocale::setDefault(saved);
}

TEST_F(UpdateNotice, ConnectionErrorIsSilentAndStoresNothing)
{
    const testsupport::MessageBoxCatcher boxes;
    askAt(refusedUrl());

    dialog().Timer1Timer();

    EXPECT_FALSE(hasStoredTime());
    EXPECT_TRUE(boxes.seen().isEmpty());
}

TEST_F(UpdateNotice, CheckBoxOffMeansNoQueryAndNoSettingsRead)
{
    // A value of the wrong type: reading it would raise an error.
    testsupport::settings::writeBool(kLastUpdateCheck, true);
    LocalHttpServer server(Reply::ok("Version=1.3.0.0"));
    askAt(server.url());

    form().cbxNotifyOnNewVersion->setChecked(false);
    EXPECT_NO_THROW(dialog().Timer1Timer());
    EXPECT_TRUE(server.requests().empty());

    form().cbxNotifyOnNewVersion->setChecked(true);
    EXPECT_THROW(dialog().Timer1Timer(), ERegistryException);
}

TEST_F(UpdateNotice, AutomaticCheckAnnouncesNewVersionAfterStoringTheTime)
{
    LocalHttpServer server(Reply::ok("Version=1.3.0.0\r\n"));
    askAt(server.url());
    QString storedWhileShown;
    QString announcement;
    whenShown(dialog(), [&] {
        storedWhileShown = storedTime();
        announcement = dialog().Label2->text();
        dialog().btnNo->click();
    });

    dialog().Timer1Timer();

    EXPECT_EQ(storedWhileShown, kNowText);
    EXPECT_EQ(announcement, kNewVersionAnnounced);
    EXPECT_FALSE(dialog().isVisible());

    // Started again later the same day: nothing is asked.
    now_ += 12h;
    dialog().Timer1Timer();
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(UpdateNotice, MenuCheckShowsTheDialogCentredOverTheMainWindow)
{
    LocalHttpServer server(Reply::ok("Version=1.3.0.0"));
    askAt(server.url());
    form().show();
    form().move(40, 30);
    QString announcement;
    QPoint dialogCentre;
    whenShown(dialog(), [&] {
        announcement = dialog().Label2->text();
        dialogCentre = dialog().frameGeometry().center();
        dialog().btnNo->click();
    });

    form().Checkforupdates1->trigger();

    EXPECT_EQ(announcement, kNewVersionAnnounced);
    EXPECT_LE((dialogCentre - form().frameGeometry().center()).manhattanLength(), 2);
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(hasStoredTime());
}

TEST_F(UpdateNotice, MenuCheckAnswersEveryOtherOutcomeWithABox)
{
    const QString warning = QStringLiteral("Warning|Connection error: check your Internet connection or firewall.");
    const QString information = QStringLiteral("Information|You already have the latest version.");
    const struct {
        const char *what;
        std::optional<Reply> reply; // nothing: no server at all
        QString box;
    } cases[] = {
        {"no server", std::nullopt, warning},
        {"not found", Reply::status("404 Not Found", "Version=1.3.0.0"), warning},
        {"same version", Reply::ok("Version=1.2.0.0"), information},
        {"version text without a dot", Reply::ok("Version=1-3-0-0"), information},
    };
    for (const auto &outcome : cases) {
        SCOPED_TRACE(outcome.what);
        std::optional<LocalHttpServer> server;
        if (outcome.reply)
            server.emplace(*outcome.reply);
        askAt(server ? server->url() : refusedUrl());
        const testsupport::MessageBoxCatcher boxes;

        form().Checkforupdates1->trigger();

        EXPECT_EQ(boxes.seen(), QStringList{outcome.box});
        EXPECT_FALSE(dialog().isVisible());
        EXPECT_FALSE(hasStoredTime());
    }
}

// Servers that give no answer within the query's wait of eight seconds.
struct SlowServer {
    const char *name;
    Reply reply;
};

void PrintTo(const SlowServer &server, std::ostream *out)
{
    *out << server.name;
}

class NoAnswerInTime : public UpdateNotice, public ::testing::WithParamInterface<SlowServer> {};

TEST_P(NoAnswerInTime, IsAFailedCheckForTheMenuAndForTheAutomaticCheck)
{
    LocalHttpServer server(GetParam().reply);
    ASSERT_TRUE(server.isListening());
    askAt(server.url());
    const testsupport::MessageBoxCatcher boxes;
    // The menu check starts while the automatic one waits, as the user may do:
    // both wait at once, so one case costs one wait.
    QTimer::singleShot(0, &form(), [this] { form().Checkforupdates1->trigger(); });

    dialog().Timer1Timer();

    // The menu check warns as for a connection error; the automatic check
    // shows nothing and stores nothing, so that the next start asks again.
    EXPECT_EQ(boxes.seen(),
              QStringList{QStringLiteral("Warning|Connection error: check your Internet connection or firewall.")});
    EXPECT_FALSE(hasStoredTime());
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(server.requests().size(), 2U);
}

const std::string kNewerVersionAnswer = Reply::ok("Version=1.3.0.0\r\n").bytes;

INSTANTIATE_TEST_SUITE_P(
    , NoAnswerInTime,
    ::testing::Values(SlowServer{"NeverAnswers", Reply::neverAnswer()},
                      // The whole answer takes about 17 s, a byte every 250 ms.
                      SlowServer{"DripsItsAnswer", Reply::drip(kNewerVersionAnswer, milliseconds(250))},
                      SlowServer{"AnswersAfterNineSeconds", Reply::late(kNewerVersionAnswer, seconds(9))}),
    [](const ::testing::TestParamInfo<SlowServer> &param) { return std::string(param.param.name); });

// The query, with the windows' event pump, handles the program's events while
// it waits for the answer: a timer falls due and runs before the answer
// arrives.
TEST_F(UpdateNotice, TheQueryHandlesTheProgramsEventsWhileItWaits)
{
    LocalHttpServer server(Reply::late(kNewerVersionAnswer, milliseconds(300)));
    ASSERT_TRUE(server.isListening());
    askAt(server.url());
    bool eventHandledDuringWait = false;
    QTimer::singleShot(100, [&eventHandledDuringWait] { eventHandledDuringWait = true; });

    EXPECT_EQ(testsupport::UpdateResultText(core::CheckForUpdates([] { qt::pumpMessages(); })), "1.3.0.0");
    EXPECT_TRUE(eventHandledDuringWait);
}

TEST_F(UpdateNotice, AnnouncementTakesTheTranslation)
{
    const struct {
        std::string translation;
        QString shown;
    } cases[] = {
        {"Neue Version %S verfügbar.", QStringLiteral("Neue Version v1.3.0.0 verfügbar.")},
        {"Version %s (lower case)", QStringLiteral("Version v1.3.0.0 (lower case)")},
        {"%S, yes, %S", QStringLiteral("v1.3.0.0, yes, v1.3.0.0")},
        {"A new version is out.", QStringLiteral("A new version is out.")},
    };
    for (const auto &translated : cases) {
        setTranslation(translated.translation);
        EXPECT_EQ(QString::fromStdString(app::NewVersionText("1.3.0.0")), translated.shown) << translated.translation;
    }
}

TEST_F(UpdateNotice, PublishedTextIsShownAsPlainText)
{
    LocalHttpServer server(Reply::ok("Version=<b>1.3</b>"));
    askAt(server.url());
    QString announcement;
    Qt::TextFormat format = Qt::RichText;
    whenShown(dialog(), [&] {
        announcement = dialog().Label2->text();
        format = dialog().Label2->textFormat();
        dialog().btnNo->click();
    });

    form().Checkforupdates1->trigger();

    EXPECT_EQ(announcement, QStringLiteral("The new version v<b>1.3< is available for download."));
    EXPECT_EQ(format, Qt::PlainText);
}

// Records the URLs the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST_F(UpdateNotice, YesOpensTheProductPageAndCloses)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    whenShown(dialog(), [this] { dialog().btnYes->click(); });

    dialog().ShowModal();

    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(QString::fromStdString(app::ProductPageUrl()))});
    EXPECT_FALSE(dialog().isVisible());
}

TEST(LastUpdateCheckText, ReadsTheWrittenFormAndHandEditedOnes)
{
    const core::LocalTime noon = local_days{2024y / February / 29} + 12h;
    const struct {
        const char *text;
        std::optional<core::LocalTime> read;
    } cases[] = {
        {"29/02/2024 12:00:00", noon},
        {"29/2/2024 12:0", noon},
        {"29/02/2024", noon - 12h},
        {"  29/02/2024   12:00:00  ", noon},
        {"30/02/2024 12:00:00", std::nullopt},
        {"29/02/2024 24:00:00", std::nullopt},
        {"29/02/2024 12:60:00", std::nullopt},
        {"29.02.2024 12:00:00", std::nullopt},
        {"29/02/2024 12.00.00", std::nullopt},
        {"2024-02-29 12:00:00", std::nullopt},
        {"29/02/24 12:00:00", std::nullopt},
        {"12:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &stored : cases)
        EXPECT_EQ(core::ParseLastUpdateCheck(stored.text), stored.read) << stored.text;

    const core::LocalTime early = local_days{987y / January / 2} + 3h + 4min + 5s;
    EXPECT_EQ(core::FormatLastUpdateCheck(early), "02/01/0987 03:04:05");
    EXPECT_EQ(core::ParseLastUpdateCheck(core::FormatLastUpdateCheck(early)), early);
}

} // namespace

#include "test_update_dialog.moc"
