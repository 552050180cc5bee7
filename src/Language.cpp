/*
 * These handlers have empty bodies, so calling them changes no state.
 */
#include "Unit1.h"

void TForm1::SetLanguage() {}
void TForm1::InitializeLanguage() {}
void TForm1::cbLangChange() {}
