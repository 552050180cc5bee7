// TForm1's header band: the pictures' names and hints, the link drawn over the banner, the hand cursor over both.
#include "win32/Unit1.h"

#include "win32/ControlIds.h"
#include "win32/WindowText.h"

#include <commctrl.h>

#include <string>
#include <utility>

namespace {

// The hint of the header's button picture, which is its name too.
constexpr const wchar_t *kFollowUsHint = L"Follow us on Facebook";
// The header link's colour.
constexpr COLORREF kLinkColour = RGB(70, 109, 213);

} // namespace

void TForm1::nameThePictures()
{
    // A screen reader names a picture by its window text. A bitmap static
    // takes WM_SETTEXT for the name of a picture to load, so the text is set
    // past it, as the window's own text.
    const std::pair<int, const wchar_t *> names[] = {
        {IDC_Image1, L"Kestrune banner"}, {IDC_Image3, L"Kestrune logo"}, {IDC_Image2, kFollowUsHint}};
    for (const auto &[id, name] : names)
        DefWindowProcW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
}

void TForm1::setUpHints()
{
    hints_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    const std::pair<int, const wchar_t *> hints[] = {{IDC_Image2, kFollowUsHint}, {IDC_Label2, L"Visit our website"}};
    for (const auto &[id, text] : hints) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(Control(id));
        tool.lpszText = const_cast<wchar_t *>(text);
        SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TForm1::drawLink(const DRAWITEMSTRUCT &item)
{
    // The link lies on the banner: the banner's own pixels under it first,
    // then the text, as a label without a background of its own shows.
    HWND banner = Control(IDC_Image1);
    const auto picture = reinterpret_cast<HBITMAP>(SendMessageW(banner, STM_GETIMAGE, IMAGE_BITMAP, 0));
    RECT onBanner = item.rcItem;
    MapWindowPoints(item.hwndItem, banner, reinterpret_cast<POINT *>(&onBanner), 2);
    if (HDC pictureDc = CreateCompatibleDC(item.hDC)) {
        const HGDIOBJ previous = SelectObject(pictureDc, picture);
        BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right - item.rcItem.left,
               item.rcItem.bottom - item.rcItem.top, pictureDc, onBanner.left, onBanner.top, SRCCOPY);
        SelectObject(pictureDc, previous);
        DeleteDC(pictureDc);
    }
    const std::wstring text = win32::windowText(item.hwndItem);
    RECT textPlace = item.rcItem;
    const HGDIOBJ previousFont = SelectObject(item.hDC, linkFont_.get());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, kLinkColour);
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &textPlace, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, previousFont);
}

int TForm1::linkWidth() const
{
    // The link is as wide as its text, as a label that sizes itself.
    HWND link = Control(IDC_Label2);
    const std::wstring text = win32::windowText(link);
    HDC dc = GetDC(link);
    const HGDIOBJ previous = SelectObject(dc, linkFont_.get());
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(link, dc);
    return extent.cx;
}

bool TForm1::onSetCursor(HWND over)
{
    if (over != Control(IDC_Label2) && over != Control(IDC_Image2))
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}
