#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;

// The update dialog: tells the user of a newly published version and offers
// to open the download page. Created hidden at start-up.
class TFrmUpdate2 : public QDialog {
    Q_OBJECT

public:
    explicit TFrmUpdate2(QWidget *parent = nullptr);
    ~TFrmUpdate2() override;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
    QTimer *Timer1 = nullptr;
};

// The one update dialog, for code outside its own methods.
extern TFrmUpdate2 *FrmUpdate2;
