// The dots per inch of a window, sizes at it, and the frame around a client area, on every Windows version the program
// runs on.
#include "win32/Dpi.h"

namespace win32 {
namespace {

// The per-monitor calls are looked up, not imported, so that the program
// still starts on systems older than Windows 10, where they are missing.
template <typename Function> Function userCall(const char *name)
{
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return user != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(user, name))) : nullptr;
}

using GetDpiForWindowCall = UINT(WINAPI *)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD, UINT);

} // namespace

UINT dpiOf(HWND window)
{
    static const auto getDpiForWindow = userCall<GetDpiForWindowCall>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0)
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int scaledForDpi(int pixels, UINT dpi)
{
    constexpr int kDesignDpi = 96;
    return MulDiv(pixels, static_cast<int>(dpi), kDesignDpi);
}

SIZE frameSizeFor(HWND window, SIZE client, bool hasMenu, UINT dpi)
{
    static const auto adjustForDpi = userCall<AdjustWindowRectExForDpiCall>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, client.cx, client.cy};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    if (adjustForDpi != nullptr)
        adjustForDpi(&frame, style, hasMenu ? TRUE : FALSE, extendedStyle, dpi);
    else
        AdjustWindowRectEx(&frame, style, hasMenu ? TRUE : FALSE, extendedStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

} // namespace win32
