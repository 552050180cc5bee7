// The Windows program's message boxes: MessageBoxW with no owner, topmost, and a catcher for tests.
#pragma once

#include "app/FormView.h"

#include <windows.h>

#include <functional>
#include <string>

namespace win32 {

// A message box with an OK button and the icon, no owner window, topmost and
// brought to the front (MB_SETFOREGROUND | MB_TOPMOST). Returns when it has
// been closed; the program's windows take input meanwhile.
void showMessageBox(const std::string &text, const std::string &caption, app::MessageIcon icon);

// Tests see each box instead of the user: the catcher gets its text, caption
// and MessageBoxW flags, and no box is shown. An empty function shows boxes
// again.
using MessageBoxCatcher = std::function<void(const std::wstring &text, const std::wstring &caption, UINT flags)>;
void catchMessageBoxesForTesting(MessageBoxCatcher catcher);

} // namespace win32
