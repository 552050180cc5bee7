// The dots per inch of a window and the frame around a client area at it, on every Windows version the program runs on.
#pragma once

#include <windows.h>

namespace win32 {

// The window's dpi: GetDpiForWindow where the system has it (Windows 10
// 1607 on), else the screen's.
UINT dpiOf(HWND window);

// Pixels at 96 dpi, the dpi the windows' places and sizes are given for, to
// pixels at the given dpi.
int scaledForDpi(int pixels, UINT dpi);

// The window's outer size for the given client size, at the dpi.
SIZE frameSizeFor(HWND window, SIZE client, bool hasMenu, UINT dpi);

} // namespace win32
