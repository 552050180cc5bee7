// TForm1 at its dpi: the places of its controls in pixels at 96 dpi, and its fonts, frame and controls scaled.
#include "win32/Unit1.h"

#include "app/Form1Geometry.h"
#include "win32/ControlIds.h"
#include "win32/Dpi.h"

#include <algorithm>

namespace win32 {

const std::vector<ControlPlace> &Form1Places()
{
    static const std::vector<ControlPlace> places = {
        // The header band and the tabs, on the window.
        {IDC_Image1, -1, 0, 0, 769, 66},
        {IDC_Image3, -1, 17, 10, 49, 49},
        {IDC_Image2, -1, 530, 23, 61, 24},
        {IDC_Label2, -1, 614, 27, 124, 13},
        {IDC_Bevel1, -1, 0, 66, 769, 2},
        {IDC_PageControl1, -1, 17, 86, 737, 369},
        // Scanner.
        {IDC_Label1, 0, 15, 20, 200, 13},
        {IDC_Edit1, 0, 15, 39, 412, 24},
        {IDC_Button1, 0, 433, 38, 25, 26},
        {IDC_btnScan, 0, 464, 38, 122, 26},
        {IDC_btnStop, 0, 592, 38, 122, 26},
        {IDC_ListView1, 0, 16, 79, 697, 202},
        {IDC_btnDelete, 0, 15, 294, 130, 26},
        // Settings.
        {IDC_CheckBox1, 1, 16, 24, 560, 17},
        {IDC_CheckBox2, 1, 16, 48, 560, 17},
        {IDC_cbxNotifyOnNewVersion, 1, 16, 72, 560, 17},
        {IDC_CheckBox3, 1, 16, 96, 560, 17},
        // Language: the height includes the open list.
        {IDC_cbLang, 2, 16, 26, 169, 200},
    };
    return places;
}

} // namespace win32

void TForm1::setUpFonts()
{
    // Tahoma 8 pt at the window's dpi (the template's font, which the
    // system made for the dpi the window was created at), on every control.
    LOGFONTW face{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)), sizeof(face), &face);
    constexpr int kPointSize = 8;
    constexpr int kPointsPerInch = 72;
    face.lfHeight = -MulDiv(kPointSize, static_cast<int>(dpi_), kPointsPerInch);
    face.lfWeight = FW_NORMAL;
    face.lfUnderline = FALSE;
    wcscpy_s(face.lfFaceName, L"Tahoma");
    win32::OwnedFont font(CreateFontIndirectW(&face));
    const auto useFont = [](HWND parent, HFONT with) {
        for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(with), TRUE);
    };
    useFont(window_, font.get());
    for (HWND page : pages_)
        useFont(page, font.get());

    LOGFONTW bold = face;
    bold.lfWeight = FW_BOLD;
    win32::OwnedFont boldFont(CreateFontIndirectW(&bold));
    SendMessageW(Control(IDC_btnScan), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont.get()), TRUE);

    // The header link: bold and underlined, in MS Sans Serif where it is
    // installed (the system substitutes a sans-serif face where not).
    LOGFONTW link = bold;
    link.lfUnderline = TRUE;
    wcscpy_s(link.lfFaceName, L"MS Sans Serif");
    win32::OwnedFont linkFont(CreateFontIndirectW(&link));
    SendMessageW(Control(IDC_Label2), WM_SETFONT, reinterpret_cast<WPARAM>(linkFont.get()), TRUE);

    // The controls hold the new fonts now: the old ones may go.
    font_ = std::move(font);
    boldFont_ = std::move(boldFont);
    linkFont_ = std::move(linkFont);
}

void TForm1::placeControls(std::optional<POINT> topLeft)
{
    placeFrame(topLeft);
    for (const win32::ControlPlace &place : win32::Form1Places()) {
        if (place.page < 0)
            placeControl(place);
    }
    SendMessageW(tabControl(), TCM_SETITEMSIZE, 0, MAKELPARAM(0, win32::scaledForDpi(app::kTabHeight, dpi_)));
    placePages();
    for (const win32::ControlPlace &place : win32::Form1Places()) {
        if (place.page >= 0)
            placeControl(place);
    }
    resultList_.setColumnWidths(dpi_);
}

void TForm1::placeFrame(std::optional<POINT> topLeft)
{
    const SIZE client = {win32::scaledForDpi(app::kForm1ClientWidth, dpi_),
                         win32::scaledForDpi(app::kForm1ClientHeight, dpi_)};
    // The window's size for its fixed client area, at the given place or
    // centred on its screen.
    const SIZE frame = win32::frameSizeFor(window_, client, true, dpi_);
    if (!topLeft) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT &area = monitor.rcWork;
        topLeft = POINT{area.left + (area.right - area.left - frame.cx) / 2,
                        area.top + (area.bottom - area.top - frame.cy) / 2};
    }
    SetWindowPos(window_, nullptr, topLeft->x, topLeft->y, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame the system draws may differ from the one worked out for the
    // dpi (its caption and menu at the system's dpi rather than the
    // screen's): the client area is made exact by the difference.
    RECT drawn;
    GetClientRect(window_, &drawn);
    const int wrongBy[2] = {client.cx - drawn.right, client.cy - drawn.bottom};
    if (wrongBy[0] != 0 || wrongBy[1] != 0)
        SetWindowPos(window_, nullptr, 0, 0, frame.cx + wrongBy[0], frame.cy + wrongBy[1],
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void TForm1::placeControl(const win32::ControlPlace &place)
{
    const auto scaled = [this](int pixels) { return win32::scaledForDpi(pixels, dpi_); };
    // The link is at least as wide as its text.
    const int width = place.id == IDC_Label2 ? std::max(scaled(place.width), linkWidth()) : scaled(place.width);
    SetWindowPos(Control(place.id), nullptr, scaled(place.left), scaled(place.top), width, scaled(place.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::placePages()
{
    // The pages fill the tabs' display area, above the tab control.
    HWND tabs = tabControl();
    RECT display;
    GetClientRect(tabs, &display);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    MapWindowPoints(tabs, window_, reinterpret_cast<POINT *>(&display), 2);
    for (HWND page : pages_) {
        SetWindowPos(page, HWND_TOP, display.left, display.top, display.right - display.left,
                     display.bottom - display.top, SWP_NOACTIVATE);
    }
}

void TForm1::onDpiChanged(UINT dpi, const RECT &suggested)
{
    // The window moved to a screen of another dpi: the fonts made anew for
    // it, and every control, the columns and the frame placed again, at the
    // place the system suggests.
    dpi_ = dpi;
    setUpFonts();
    placeControls(POINT{suggested.left, suggested.top});
}
