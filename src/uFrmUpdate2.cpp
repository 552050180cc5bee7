#include "uFrmUpdate2.h"

#include "Unit1.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

TFrmUpdate2 *FrmUpdate2 = nullptr;

TFrmUpdate2::TFrmUpdate2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUpdate2"));
    Label1 = new QLabel(QStringLiteral("Kestrune"), this);
    Label2 = new QLabel(QStringLiteral("The new version v1.0.0.0 is available for download."), this);
    Label3 = new QLabel(QStringLiteral("Would you like to visit the website to download it (recommended) ?"), this);
    Label4 = new QLabel(QStringLiteral("Make sure to close the application before install the new version."), this);
    btnYes = new QPushButton(QStringLiteral("Yes"), this);
    btnNo = new QPushButton(QStringLiteral("No"), this);
    Timer1 = new QTimer(this);
    FrmUpdate2 = this;
}

TFrmUpdate2::~TFrmUpdate2()
{
    if (FrmUpdate2 == this)
        FrmUpdate2 = nullptr;
}

void TForm1::Checkforupdates1Click() {}
