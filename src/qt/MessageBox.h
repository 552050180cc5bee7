// The program's message box: OK only, no owner window, not modal.
#pragma once

#include "app/FormView.h"

#include <QString>

namespace qt {

// A message box with an OK button and no owner window, kept above other
// windows and raised to the front. It is not modal: every window of the
// program takes input while it is shown, so event handlers may run before
// this returns. Returns when the user has closed it.
void showMessageBox(const QString &text, const QString &caption, app::MessageIcon icon);

} // namespace qt
