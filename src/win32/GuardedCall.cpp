// The Windows program's default error handling: the message of an error no handler caught, in a box.
#include "win32/GuardedCall.h"

#include "app/Form1Logic.h"
#include "win32/MessageBoxes.h"

void HandleApplicationError(const std::string &message)
{
    win32::showMessageBox(message, app::kApplicationTitle, app::MessageIcon::Warning);
}
