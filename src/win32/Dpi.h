// The dots per inch of a window, sizes and fonts at it, and the frame around a client area, on every Windows version
// the program runs on.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace win32 {

// The window's dpi: GetDpiForWindow where the system has it (Windows 10
// 1607 on), else the screen's.
UINT dpiOf(HWND window);

// Pixels at 96 dpi, the dpi the windows' places and sizes are given for, to
// pixels at the given dpi.
int scaledForDpi(int pixels, UINT dpi);

// A font the program made, deleted when it goes (after the controls that
// used it were given another or destroyed).
struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// The window's outer size for the given client size, at the dpi.
SIZE frameSizeFor(HWND window, SIZE client, bool hasMenu, UINT dpi);

} // namespace win32
