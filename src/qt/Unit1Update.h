#pragma once
// The wiring of the main window and the update dialog, done once by whoever creates both.

class TForm1;
class TFrmUpdate2;

// Gives the dialog what it needs of the program (the notify setting shown in
// the main window, the window to centre over) and has it follow the main
// window's language changes and new-version findings.
void ConnectUpdateDialog(TForm1 &mainWindow, TFrmUpdate2 &dialog);
