#pragma once
// The update dialog: tells of a newly published version and offers to open the download page.

#include "app/FrmUpdate2Logic.h"
#include "core/UpdateCheck.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace Ui {
class FrmUpdate2;
}
class FrmUpdate2View;

// The update dialog: tells the user of a newly published version and offers
// to open the download page. Created hidden at start-up, right after the main
// window; its timer starts the automatic check about six seconds later. What
// each handler does is the window logic's (app::FrmUpdate2Logic); this class
// shows it with Qt's widgets.
class TFrmUpdate2 : public QDialog {
    Q_OBJECT

public:
    explicit TFrmUpdate2(QWidget *parent = nullptr);
    ~TFrmUpdate2() override;

    // What the dialog asks of the program: whether the user wants to hear of
    // new versions (without an answer the automatic check stays silent), and
    // the window it opens centred over.
    void setNotifyWanted(std::function<bool()> notifyWanted);
    void setCentredOver(const QWidget *window);

    // Puts the dialog's texts of the current language in place.
    void SetLanguage();

    // Announces the version and shows the dialog, unless it is showing now.
    void OfferDownload(const std::string &version);

    // Shows the dialog modally, centred over the main window, and returns
    // when it has been closed.
    void ShowModal();

    // Event handlers.
    void Timer1Timer();
    void btnYesClick();
    void btnNoClick();

private:
    std::unique_ptr<Ui::FrmUpdate2> ui;
    std::unique_ptr<FrmUpdate2View> view_;
    std::unique_ptr<app::FrmUpdate2Logic> logic_;
    const QWidget *centredOver_ = nullptr;

public:
    // The dialog's controls, named as in its form description.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QFrame *Bevel1 = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
    QTimer *Timer1 = nullptr;
};
