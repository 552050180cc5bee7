// The update dialog: the automatic daily check, the announcement and its Yes and No.
#include "qt/uFrmUpdate2.h"

#include "BuildConfig.h"
#include "core/TextLookup.h"
#include "core/UpdateCheckTime.h"
#include "core/uFunctions.h"
#include "platform/EventPump.h"
#include "qt/Application.h"
#include "qt/Desktop.h"
#include "qt/FrequentPump.h"
#include "qt/RegistryCalls.h"
// The generated form code names a parameter after the form, which shadows
// names of the program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_uFrmUpdate2.h"
#pragma GCC diagnostic pop

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <optional>

const QString sProductPageUrl = QString::fromUtf8(buildconfig::kProductPageUrl);

namespace {

constexpr int kAutomaticCheckDelayMs = 6000;
const QString kLastUpdateCheck = QStringLiteral("LastUpdateCheck");

QString languageText(const char *key, const char *english)
{
    return QString::fromStdString(LanguageText(key, english));
}

std::optional<std::string> storedLastUpdateCheck()
{
    if (!RegValueExists(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck))
        return std::nullopt;
    return RegReadString(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck).toStdString();
}

void storeLastUpdateCheck(LocalTime time)
{
    RegWriteString(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck, QString::fromStdString(FormatLastUpdateCheck(time)));
}

} // namespace

QString NewVersionText(const QString &sVersion)
{
    const std::string announcement = LanguageText("sUpdate3", "The new version %S is available for download.");
    return QString::fromStdString(NewVersionAnnouncement(announcement, sVersion.toStdString()));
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
}

TFrmUpdate2::~TFrmUpdate2() = default;

QString TFrmUpdate2::CheckForUpdates()
{
    return QString::fromStdString(UpdateResultText(QueryPublishedVersion()));
}

UpdateCheckResult TFrmUpdate2::QueryPublishedVersion()
{
    return ::QueryPublishedVersion(VersionQueryUrl(), RunningProgramVersion(), [] { platform::pumpMessages(); });
}

void TFrmUpdate2::setNotifyWanted(std::function<bool()> notifyWanted)
{
    notifyWanted_ = std::move(notifyWanted);
}

void TFrmUpdate2::setCentredOver(const QWidget *window)
{
    centredOver_ = window;
}

void TFrmUpdate2::SetLanguage()
{
    Label3->setText(languageText("FrmUpdate2.Label3.Caption",
                                 "Would you like to visit the website to download it (recommended) ?"));
    Label4->setText(languageText("FrmUpdate2.Label4.Caption",
                                 "Make sure to close the application before install the new version."));
    btnYes->setText(languageText("FrmUpdate2.btnYes.Caption", "Yes"));
    btnNo->setText(languageText("FrmUpdate2.btnNo.Caption", "No"));
}

void TFrmUpdate2::OfferDownload(const std::string &version)
{
    if (isVisible())
        return;
    Label2->setText(NewVersionText(QString::fromStdString(version)));
    ShowModal();
}

void TFrmUpdate2::ShowModal()
{
    if (centredOver_ != nullptr) {
        const QPoint centre = centredOver_->frameGeometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    exec();
}

void TFrmUpdate2::Timer1Timer()
{
    Timer1->stop();
    if (!notifyWanted_ || !notifyWanted_())
        return;

    // Ask at most once a day, measured from the stored time of the last check.
    switch (DailyCheckStepFor(storedLastUpdateCheck(), CurrentLocalTime())) {
    case DailyCheckStep::Wait:
        return;
    case DailyCheckStep::ReplaceStoredTime:
        // A value that cannot be read is replaced; the check waits.
        storeLastUpdateCheck(CurrentLocalTime());
        return;
    case DailyCheckStep::Ask:
        break;
    }

    const UpdateCheckResult result = QueryPublishedVersion();
    switch (result.status) {
    case UpdateCheckStatus::Published:
        // Stored before the dialog shows, so that No keeps the notice away
        // for a day.
        storeLastUpdateCheck(CurrentLocalTime());
        Label2->setText(NewVersionText(QString::fromStdString(result.version)));
        if (!isVisible())
            ShowModal();
        break;
    case UpdateCheckStatus::NoDifferentVersion:
        storeLastUpdateCheck(CurrentLocalTime());
        break;
    case UpdateCheckStatus::NoAnswerInTime:
    case UpdateCheckStatus::CannotConnect:
    case UpdateCheckStatus::BadAnswer:
    case UpdateCheckStatus::UnreadableVersion:
        // A failed check is silent and stores nothing: the next start asks
        // again. No answer in time is a failed check, not "no different
        // version".
        break;
    }
}

void TFrmUpdate2::btnYesClick()
{
    // Our own fixed page; nothing the server sent is ever opened.
    platform::openWithDesktop(QUrl(sProductPageUrl));
    close();
}

void TFrmUpdate2::btnNoClick()
{
    close();
}
