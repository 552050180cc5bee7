#include "qt/uFrmUpdate2.h"

#include "qt/Application.h"

#include "BuildConfig.h"
#include "core/UpdateCheckTime.h"
#include "core/VersionFile.h"
#include "core/uFunctions.h"
#include "core/uRegistryFunctions.h"
#include "platform/EventPump.h"
#include "platform/HttpGet.h"
#include "platform/Paths.h"
#include "qt/FrequentPump.h"
#include "qt/MessageBox.h"
#include "qt/Unit1.h"
// The generated form code names a parameter after the form, which shadows the
// global dialog reference.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_uFrmUpdate2.h"
#pragma GCC diagnostic pop

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

TFrmUpdate2 *FrmUpdate2 = nullptr;

const QString sVersionUrl = QString::fromUtf8(buildconfig::kVersionUrl);
const QString sProductPageUrl = QString::fromUtf8(buildconfig::kProductPageUrl);

namespace {

using namespace std::chrono_literals;

constexpr int kAutomaticCheckDelayMs = 6000;
constexpr auto kQueryWaitLimit = 8s;
constexpr const char *kUserAgent = "Norvasel Update Check";
// A plain constant rather than a QString object: a query thread may still be
// running while the program's static objects are destroyed at exit.
constexpr QLatin1String kLastUpdateCheck("LastUpdateCheck");

// One version query: what its thread needs, and the slot where the thread
// leaves its result. The waiting caller and the thread share it; whichever
// lets go last frees it, so a thread that outlives the wait still writes into
// memory of its own and touches nothing else of the program.
struct UpdateQuery {
    std::string url;
    QString ownVersion;

    std::mutex lock;
    bool finished = false;
    bool answered = false;
    QString sUpdateResult;

    void store(const QString &result)
    {
        const std::lock_guard guard(lock);
        sUpdateResult = result;
        answered = true;
        finished = true;
    }
    // The query ended without a result.
    void abandon()
    {
        const std::lock_guard guard(lock);
        finished = true;
    }
    bool isFinished()
    {
        const std::lock_guard guard(lock);
        return finished;
    }
    UpdateQueryOutcome outcome()
    {
        const std::lock_guard guard(lock);
        return {answered, sUpdateResult};
    }
};

// The thread routine of one query. It runs detached: nothing waits for it at
// exit, and it ends on its own once the request has ended (the request's own
// time-outs bound that).
void UpdateCheckThread(const std::shared_ptr<UpdateQuery> &query) noexcept
{
    try {
        platform::HttpGetRequest request;
        request.url = query->url;
        request.userAgent = kUserAgent;
        // The answer must come from the server, not from a cache on the way.
        request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
        request.bodyLimit = kVersionFileBufferSize;
        const platform::HttpGetAnswer answer = platform::httpGet(request);

        query->store(UpdateResultFor(answer, query->ownVersion));
    } catch (...) {
        // Out of memory, say: the query ends without a result.
        query->abandon();
    }
}

// Starts the query's thread; false when no thread can be made.
bool StartUpdateCheckThread(const std::shared_ptr<UpdateQuery> &query)
{
    try {
        std::thread(UpdateCheckThread, query).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

} // namespace

QString VersionQueryUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("KESTRUNE_VERSION_URL");
    return fromEnvironment.isEmpty() ? sVersionUrl : fromEnvironment;
}

QString NewVersionText(const QString &sVersion)
{
    const QString announcement = QStringLiteral("The new version %S is available for download.");
    QString text = Form1 != nullptr ? Form1->SetLanguageVar(QStringLiteral("sUpdate3"), announcement) : announcement;
    return text.replace(QStringLiteral("%S"), QStringLiteral("v") + sVersion, Qt::CaseInsensitive);
}

TFrmUpdate2::TFrmUpdate2(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FrmUpdate2>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    Bevel1 = ui->Bevel1;
    Panel1 = ui->Panel1;
    btnYes = ui->btnYes;
    btnNo = ui->btnNo;

    // Fixed size, only a close box in the title bar.
    setFixedSize(width(), height());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    // Handlers run guarded: an error (a stored time of the wrong type) goes to
    // the default error handling instead of through Qt's frames.
    connect(btnYes, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnYesClick(); }); });
    connect(btnNo, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnNoClick(); }); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kAutomaticCheckDelayMs);
    connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });
    Timer1->start();

    FrmUpdate2 = this;
}

TFrmUpdate2::~TFrmUpdate2()
{
    if (FrmUpdate2 == this)
        FrmUpdate2 = nullptr;
}

QString TFrmUpdate2::CheckForUpdates()
{
    return QueryPublishedVersion().result;
}

UpdateQueryOutcome TFrmUpdate2::QueryPublishedVersion()
{
    std::shared_ptr<UpdateQuery> query;
    try {
        query = std::make_shared<UpdateQuery>();
        // Everything the thread needs is copied now, on this thread, so that
        // it reads no shared state of the program.
        query->url = VersionQueryUrl().toStdString();
        query->ownVersion = RunningProgramVersion();
        if (!StartUpdateCheckThread(query))
            return {false, {}};

        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (query->isFinished())
                break;
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // A short pause rather than a bare yield, so that the wait does
            // not keep a processor busy for all of its eight seconds.
            platform::sleepMilliseconds(1);
            platform::pumpMessages();
            // Tested after the pump against the time taken before it, so that
            // a thread finishing during the last pump still counts.
            if (elapsed >= kQueryWaitLimit)
                break;
        }
        return query->outcome();
    } catch (...) {
        // A handler run by the pump failed: the wait ends with what the slot
        // holds by now.
        return query ? query->outcome() : UpdateQueryOutcome{};
    }
}

void TFrmUpdate2::ShowModal()
{
    if (Form1 != nullptr) {
        const QPoint centre = Form1->frameGeometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    exec();
}

void TFrmUpdate2::Timer1Timer()
{
    Timer1->stop();
    if (Form1 == nullptr || !Form1->cbxNotifyOnNewVersion->isChecked())
        return;

    // Ask at most once a day, measured from the stored time of the last check.
    if (RegValueExists(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck)) {
        const QString stored = RegReadString(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck);
        if (!stored.isEmpty()) {
            const std::optional<LocalTime> lastCheck = ParseLastUpdateCheck(stored);
            if (!lastCheck) {
                // A value that cannot be read is replaced; the check waits.
                RegWriteString(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck, FormatLastUpdateCheck(CurrentLocalTime()));
                return;
            }
            if (!MoreThanOneDayApart(CurrentLocalTime(), *lastCheck))
                return;
        }
    }

    const UpdateQueryOutcome outcome = QueryPublishedVersion();
    // No answer in time is a failed check, not "no different version": like
    // an error it is silent and stores nothing, so the next start asks again.
    if (!outcome.answeredInTime)
        return;
    const QString &result = outcome.result;
    if (result.contains(QLatin1Char('.'))) {
        // Stored before the dialog shows, so that No keeps the notice away
        // for a day.
        RegWriteString(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck, FormatLastUpdateCheck(CurrentLocalTime()));
        Label2->setText(NewVersionText(result));
        if (!isVisible())
            ShowModal();
    } else if (result.isEmpty()) {
        RegWriteString(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck, FormatLastUpdateCheck(CurrentLocalTime()));
    }
    // An error is silent and stores nothing: the next start asks again.
}

void TFrmUpdate2::btnYesClick()
{
    // Our own fixed page; nothing the server sent is ever opened.
    ShellOpen(sProductPageUrl);
    close();
}

void TFrmUpdate2::btnNoClick()
{
    close();
}

void TForm1::Checkforupdates1Click()
{
    if (FrmUpdate2 == nullptr)
        return;
    const UpdateQueryOutcome outcome = FrmUpdate2->QueryPublishedVersion();
    const QString &result = outcome.result;
    if (outcome.answeredInTime && result.contains(QLatin1Char('.'))) {
        if (FrmUpdate2->isVisible())
            return;
        FrmUpdate2->Label2->setText(NewVersionText(result));
        FrmUpdate2->ShowModal();
    } else if (!outcome.answeredInTime || result.contains(QLatin1String("error"))) {
        // No answer in time is a connection failure too: saying the program
        // is up to date would claim what nobody answered.
        platform::showMessageBox(
            SetLanguageVar(QStringLiteral("sUpdate1"),
                           QStringLiteral("Connection error: check your Internet connection or firewall.")),
            QStringLiteral("Warning"), platform::MessageIcon::Warning);
    } else {
        platform::showMessageBox(
            SetLanguageVar(QStringLiteral("sUpdate2"), QStringLiteral("You already have the latest version.")),
            QStringLiteral("Information"), platform::MessageIcon::Information);
    }
}
