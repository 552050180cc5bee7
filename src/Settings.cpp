#include "Unit1.h"

void TForm1::LoadSettings() {}
void TForm1::CheckBox1Click() {}
void TForm1::CheckBox2Click() {}
void TForm1::CheckBox3Click() {}
void TForm1::cbxNotifyOnNewVersionClick() {}
