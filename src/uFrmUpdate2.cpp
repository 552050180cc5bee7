#include "uFrmUpdate2.h"

#include "Unit1.h"

TFrmUpdate2 *FrmUpdate2 = nullptr;

TFrmUpdate2::TFrmUpdate2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUpdate2"));
    FrmUpdate2 = this;
}

TFrmUpdate2::~TFrmUpdate2()
{
    if (FrmUpdate2 == this)
        FrmUpdate2 = nullptr;
}

void TForm1::Checkforupdates1Click() {}
