/*
 * The button, list menu and link handlers here have empty bodies: each returns at once and changes
 * no state.
 */
#include "Unit1.h"

void TForm1::Button1Click() {}
void TForm1::PopupMenu1Popup() {}
void TForm1::SelectAllItems1Click() {}
void TForm1::DeselectAllItems1Click() {}
void TForm1::Showfileinformation1Click() {}
void TForm1::Opencontainingfolder1Click() {}
void TForm1::Label2Click() {}
void TForm1::Visitourwebsite1Click() {}
void TForm1::Image2Click() {}
void TForm1::FollowusonFacebook1Click() {}
