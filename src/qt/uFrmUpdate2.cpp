// The update dialog: its controls, their wiring to the handlers, and the handlers' forwards to the window logic.
#include "qt/uFrmUpdate2.h"

#include "app/Form1Logic.h"
#include "qt/Application.h"
#include "qt/FrequentPump.h"
#include "qt/RegistryException.h"
#include "qt/Unit1Shell.h"
// The generated form code names a parameter after the form, which shadows
// names of the program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_uFrmUpdate2.h"
#pragma GCC diagnostic pop

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kAutomaticCheckDelayMs = 6000;

} // namespace

// The dialog's controls as the window logic sees them.
class FrmUpdate2View final : public app::UpdateDialogView {
public:
    explicit FrmUpdate2View(TFrmUpdate2 &dialog)
        : dialog_(dialog)
    {}

    void setCaption(app::DialogControl control, const std::string &text) override
    {
        const QString caption = QString::fromStdString(text);
        switch (control) {
        case app::DialogControl::Label2:
            dialog_.Label2->setText(caption);
            break;
        case app::DialogControl::Label3:
            dialog_.Label3->setText(caption);
            break;
        case app::DialogControl::Label4:
            dialog_.Label4->setText(caption);
            break;
        case app::DialogControl::btnYes:
            dialog_.btnYes->setText(caption);
            break;
        case app::DialogControl::btnNo:
            dialog_.btnNo->setText(caption);
            break;
        }
    }
    void stopTimer() override { dialog_.Timer1->stop(); }
    bool isShowing() const override { return dialog_.isVisible(); }
    void showModal() override { dialog_.ShowModal(); }
    void close() override { dialog_.close(); }
    // Every handler runs guarded, so this reaches the default error handling.
    void raiseRegError(const core::RegError &error) override { RaiseRegError(error); }
    app::DesktopShell &desktop() override { return desktop_; }
    void pumpMessages() override { qt::pumpMessages(); }

private:
    TFrmUpdate2 &dialog_;
    QtDesktopShell desktop_;
};

TFrmUpdate2::TFrmUpdate2(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FrmUpdate2>())
    , view_(std::make_unique<FrmUpdate2View>(*this))
    , logic_(std::make_unique<app::FrmUpdate2Logic>(*view_))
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

void TFrmUpdate2::setNotifyWanted(std::function<bool()> notifyWanted)
{
    logic_->setNotifyWanted(std::move(notifyWanted));
}

void TFrmUpdate2::setCentredOver(const QWidget *window)
{
    centredOver_ = window;
}

void TFrmUpdate2::SetLanguage()
{
    logic_->SetLanguage();
}

void TFrmUpdate2::OfferDownload(const std::string &version)
{
    logic_->OfferDownload(version);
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
    logic_->Timer1Timer();
}

void TFrmUpdate2::btnYesClick()
{
    logic_->btnYesClick();
}

void TFrmUpdate2::btnNoClick()
{
    logic_->btnNoClick();
}
