// TForm1 of the Windows program: the main window over its dialog template, the view its logic drives.
#include "win32/Unit1.h"

#include "app/Form1Geometry.h"
#include "platform/Sound.h"
#include "platform/WideText.h"
#include "win32/Dpi.h"
#include "win32/MessageBoxes.h"
#include "win32/MessagePump.h"
#include "win32/uFrmUpdate2.h"

#include "BuildConfig.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>

TForm1 *Form1 = nullptr;

namespace {

// Posted to the window to run the calls of runLater once the loop runs.
constexpr UINT kRunLaterMessage = WM_APP + 1;

// The hint of the header's button picture, which is its name too.
constexpr const wchar_t *kFollowUsHint = L"Follow us on Facebook";
// The header link's colour.
constexpr COLORREF kLinkColour = RGB(70, 109, 213);

constexpr int kPageTemplates[3] = {IDD_TabSheet1, IDD_TabSheet2, IDD_TabSheet3};

UINT_PTR timerId(app::FormTimer timer)
{
    return timer == app::FormTimer::Timer1 ? IDT_Form1_Timer1 : IDT_Form1_SettingsRetry;
}

std::wstring windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The menu item of a command, in the main menu or the context menu.
struct MenuItemRef {
    HMENU menu = nullptr;
    UINT id = 0;
    bool byPosition = false;
};

} // namespace

TForm1::TForm1(HINSTANCE instance)
    : instance_(instance)
{
    // The classes of the list view and the tabs; registering twice is harmless.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                                          ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    Form1 = this;
    window_ =
        CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_Form1), nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    if (window_ != nullptr)
        win32::registerDialogWindow(window_);
}

TForm1::~TForm1()
{
    if (window_ != nullptr) {
        win32::unregisterDialogWindow(window_);
        DestroyWindow(window_);
    }
    if (contextMenuBar_ != nullptr)
        DestroyMenu(contextMenuBar_);
    if (Form1 == this)
        Form1 = nullptr;
}

HWND TForm1::Control(int id) const
{
    // The controls live as long as the window; each is looked for once.
    // Under Wine a GetDlgItem asks the server for the window's children,
    // tens of microseconds, and a scan asks for CheckBox2 at every entry.
    if (const auto known = controls_.find(id); known != controls_.end())
        return known->second;
    HWND found = GetDlgItem(window_, id);
    for (HWND page : pages_) {
        if (found == nullptr && page != nullptr)
            found = GetDlgItem(page, id);
    }
    if (found != nullptr)
        controls_.emplace(id, found);
    return found;
}

INT_PTR CALLBACK TForm1::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto *self = reinterpret_cast<TForm1 *>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->setUpControls();
        self->logic_ = std::make_unique<app::Form1Logic>(*self);
        self->guarded([self] { self->logic_->FormCreate(); });
        // Timer1 runs from the window's creation; its first tick starts the
        // language once the message loop runs.
        self->startTimer(app::FormTimer::Timer1, std::chrono::milliseconds(1));
        return FALSE; // the focus stays where the template puts it
    }
    auto *self = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr || self->logic_ == nullptr)
        return FALSE;
    return self->handleMessage(message, wParam, lParam);
}

INT_PTR CALLBACK TForm1::PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A page's controls report to the page; the main window handles them.
    switch (message) {
    case WM_INITDIALOG:
        EnableThemeDialogTexture(page, ETDT_ENABLETAB);
        return TRUE;
    case WM_COMMAND:
    case WM_CONTEXTMENU:
        return static_cast<INT_PTR>(SendMessageW(GetParent(page), message, wParam, lParam));
    case WM_NOTIFY:
        // A notification's result (the row LVN_ODFINDITEM found, say) is
        // the page's message result.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, SendMessageW(GetParent(page), message, wParam, lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR TForm1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, onNotify(*reinterpret_cast<const NMHDR *>(lParam)));
        return TRUE;
    case WM_CONTEXTMENU:
        onContextMenu(reinterpret_cast<HWND>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return TRUE;
    case WM_TIMER:
        onTimer(wParam);
        return TRUE;
    case kRunLaterMessage:
        runQueuedCalls();
        return TRUE;
    case WM_DRAWITEM:
        if (wParam != IDC_Label2)
            return FALSE;
        drawLink(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_SETCURSOR:
        if (onSetCursor(reinterpret_cast<HWND>(wParam))) {
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    case WM_DPICHANGED: {
        // The window moved to a screen of another dpi: the fonts made anew
        // for it, and every control, the columns and the frame placed again,
        // at the place the system suggests.
        const auto &suggested = *reinterpret_cast<const RECT *>(lParam);
        dpi_ = LOWORD(wParam);
        setUpFonts();
        placeControls(POINT{suggested.left, suggested.top});
        return TRUE;
    }
    case WM_CLOSE:
        onClose();
        return TRUE;
    case WM_QUERYENDSESSION:
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_ENDSESSION:
        // The session ends: whatever runs is stopped as Exit stops it.
        if (wParam != FALSE)
            onClose();
        return TRUE;
    default:
        return FALSE;
    }
}

void TForm1::guarded(const std::function<void()> &handler)
{
    // An error a handler raises is shown and the program goes on; it must
    // never unwind through the system's frames that called us.
    try {
        handler();
    } catch (const std::exception &error) {
        win32::showMessageBox(error.what(), app::kApplicationTitle, app::MessageIcon::Warning);
    }
}

// Start-up of the controls.

void TForm1::setUpControls()
{
    SetWindowTextW(window_,
                   platform::win32::wideFromUtf8(std::string("Kestrune v") + buildconfig::kVersionMajorMinor).c_str());
    const auto icon = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    const auto smallIcon = static_cast<HICON>(LoadImageW(
        instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));

    desktop_.setOwner(window_);
    dpi_ = win32::dpiOf(window_);
    setUpPages();
    setUpListView();
    setUpFonts();
    setUpHints();
    SetWindowTextW(Control(IDC_Label2), platform::win32::wideFromUtf8(buildconfig::kWebHost).c_str());
    nameThePictures();

    contextMenuBar_ = LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_PopupMenu1));
    contextMenu_ = GetSubMenu(contextMenuBar_, 0);
    placeControls(std::nullopt);
    showPage(0);
}

void TForm1::setUpPages()
{
    HWND tabs = tabControl();
    const wchar_t *captions[3] = {L"  Scanner ", L" Settings ", L" Language "};
    for (int index = 0; index < 3; ++index) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t *>(captions[index]);
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        pages_[index] = CreateDialogParamW(instance_, MAKEINTRESOURCEW(kPageTemplates[index]), window_, PageProc, 0);
        SetWindowTextW(pages_[index], index == 0 ? L"TabSheet1" : index == 1 ? L"TabSheet2" : L"TabSheet3");
    }
}

void TForm1::setUpListView()
{
    resultList_.attach(Control(IDC_ListView1));
}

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

void TForm1::placeControls(std::optional<POINT> topLeft)
{
    const UINT dpi = dpi_;
    const auto scaled = [dpi](int pixels) { return win32::scaledForDpi(pixels, dpi); };

    // The window's size for its fixed client area, at the given place or
    // centred on its screen.
    const SIZE frame =
        win32::frameSizeFor(window_, {scaled(app::kForm1ClientWidth), scaled(app::kForm1ClientHeight)}, true, dpi);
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
    RECT client;
    GetClientRect(window_, &client);
    const int wrongBy[2] = {scaled(app::kForm1ClientWidth) - client.right,
                            scaled(app::kForm1ClientHeight) - client.bottom};
    if (wrongBy[0] != 0 || wrongBy[1] != 0)
        SetWindowPos(window_, nullptr, 0, 0, frame.cx + wrongBy[0], frame.cy + wrongBy[1],
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);

    for (const win32::ControlPlace &place : win32::Form1Places()) {
        if (place.page >= 0)
            continue;
        const int width = place.id == IDC_Label2 ? std::max(scaled(place.width), linkWidth()) : scaled(place.width);
        SetWindowPos(Control(place.id), nullptr, scaled(place.left), scaled(place.top), width, scaled(place.height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    HWND tabs = tabControl();
    SendMessageW(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(0, scaled(app::kTabHeight)));

    // The pages fill the tabs' display area, above the tab control.
    RECT display;
    GetClientRect(tabs, &display);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    MapWindowPoints(tabs, window_, reinterpret_cast<POINT *>(&display), 2);
    for (HWND page : pages_) {
        SetWindowPos(page, HWND_TOP, display.left, display.top, display.right - display.left,
                     display.bottom - display.top, SWP_NOACTIVATE);
    }
    for (const win32::ControlPlace &place : win32::Form1Places()) {
        if (place.page < 0)
            continue;
        SetWindowPos(Control(place.id), nullptr, scaled(place.left), scaled(place.top), scaled(place.width),
                     scaled(place.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }

    resultList_.setColumnWidths(dpi);
}

void TForm1::showPage(int index)
{
    SendMessageW(tabControl(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (int page = 0; page < 3; ++page)
        ShowWindow(pages_[page], page == index ? SW_SHOWNA : SW_HIDE);
}

// Events, each forwarded to the handler of the same name.

void TForm1::onCommand(int id, int code)
{
    app::Form1Logic &logic = *logic_;
    const auto run = [this, &logic](void (app::Form1Logic::*handler)()) {
        guarded([&logic, handler] { (logic.*handler)(); });
    };
    // Menu items and buttons both report with code 0 (BN_CLICKED).
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_Button1:
            return run(&app::Form1Logic::Button1Click);
        case IDC_btnScan:
            return run(&app::Form1Logic::btnScanClick);
        case IDC_btnStop:
            return run(&app::Form1Logic::btnStopClick);
        case IDC_btnDelete:
            return run(&app::Form1Logic::btnDeleteClick);
        case IDC_CheckBox1:
            return run(&app::Form1Logic::CheckBox1Click);
        case IDC_CheckBox2:
            return run(&app::Form1Logic::CheckBox2Click);
        case IDC_CheckBox3:
            return run(&app::Form1Logic::CheckBox3Click);
        case IDC_cbxNotifyOnNewVersion:
            return run(&app::Form1Logic::cbxNotifyOnNewVersionClick);
        case IDM_Exit1:
            return run(&app::Form1Logic::Exit1Click);
        case IDM_FollowusonFacebook1:
            return run(&app::Form1Logic::FollowusonFacebook1Click);
        case IDM_Visitourwebsite1:
            return run(&app::Form1Logic::Visitourwebsite1Click);
        case IDM_Checkforupdates1:
            return run(&app::Form1Logic::Checkforupdates1Click);
        case IDM_SelectAllItems1:
            return run(&app::Form1Logic::SelectAllItems1Click);
        case IDM_DeselectAllItems1:
            return run(&app::Form1Logic::DeselectAllItems1Click);
        case IDM_Showfileinformation1:
            return run(&app::Form1Logic::Showfileinformation1Click);
        case IDM_Opencontainingfolder1:
            return run(&app::Form1Logic::Opencontainingfolder1Click);
        case IDCANCEL:
            return; // Esc does not close the main window
        default:
            break;
        }
    }
    // A click on the header's picture or link (STN_CLICKED, from SS_NOTIFY).
    if (code == STN_CLICKED && id == IDC_Label2)
        return run(&app::Form1Logic::Label2Click);
    if (code == STN_CLICKED && id == IDC_Image2)
        return run(&app::Form1Logic::Image2Click);
    // Only the user's pick sends CBN_SELCHANGE; CB_SETCURSEL from code does not.
    if (code == CBN_SELCHANGE && id == IDC_cbLang)
        return run(&app::Form1Logic::cbLangChange);
}

LRESULT TForm1::onNotify(const NMHDR &header)
{
    if (header.idFrom == IDC_ListView1)
        return resultList_.onNotify(header);
    if (header.idFrom == IDC_PageControl1 && header.code == TCN_SELCHANGE)
        showPage(static_cast<int>(SendMessageW(tabControl(), TCM_GETCURSEL, 0, 0)));
    return 0;
}

void TForm1::onContextMenu(HWND from, POINT where)
{
    if (from != Control(IDC_ListView1))
        return;
    guarded([this] { logic_->PopupMenu1Popup(); });
    if (!contextMenuEnabled_)
        return;
    if (where.x == -1 && where.y == -1) {
        // From the keyboard: at the list's top left corner.
        RECT list;
        GetWindowRect(from, &list);
        where = {list.left, list.top};
    }
    TrackPopupMenu(contextMenu_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, where.x, where.y, 0, window_, nullptr);
}

void TForm1::onTimer(UINT_PTR id)
{
    if (id == IDT_Form1_Timer1)
        guarded([this] { logic_->Timer1Timer(); });
    else if (id == IDT_Form1_SettingsRetry)
        guarded([this] { logic_->SettingsRetryTimer(); });
}

void TForm1::onClose()
{
    if (closed_)
        return;
    closed_ = true;
    // However the window is closed, a scan or a Delete in progress is
    // stopped as Exit stops it. The window is only hidden: it lives until
    // the message loop has ended, which is after the running handler has
    // returned to it.
    guarded([this] { logic_->FormClose(); });
    ShowWindow(window_, SW_HIDE);
    PostQuitMessage(0);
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
    const std::wstring text = windowText(item.hwndItem);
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
    const std::wstring text = windowText(link);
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

void TForm1::runQueuedCalls()
{
    while (!laterCalls_.empty()) {
        std::function<void()> call = std::move(laterCalls_.front());
        laterCalls_.pop_front();
        guarded(call);
    }
}

// The view.

HWND TForm1::controlFor(app::FormControl control) const
{
    using app::FormControl;
    switch (control) {
    case FormControl::Label1:
        return Control(IDC_Label1);
    case FormControl::btnScan:
        return Control(IDC_btnScan);
    case FormControl::btnStop:
        return Control(IDC_btnStop);
    case FormControl::btnDelete:
        return Control(IDC_btnDelete);
    case FormControl::CheckBox1:
        return Control(IDC_CheckBox1);
    case FormControl::CheckBox2:
        return Control(IDC_CheckBox2);
    case FormControl::CheckBox3:
        return Control(IDC_CheckBox3);
    case FormControl::cbxNotifyOnNewVersion:
        return Control(IDC_cbxNotifyOnNewVersion);
    default:
        return nullptr;
    }
}

namespace {

// The menu item of a menu command; the two top-level menus by position.
MenuItemRef menuItemFor(app::FormControl control, HWND window, HMENU contextMenu)
{
    using app::FormControl;
    HMENU bar = GetMenu(window);
    switch (control) {
    case FormControl::Menu1:
        return {bar, 0, true};
    case FormControl::Help1:
        return {bar, 1, true};
    case FormControl::Exit1:
        return {bar, IDM_Exit1};
    case FormControl::FollowusonFacebook1:
        return {bar, IDM_FollowusonFacebook1};
    case FormControl::Visitourwebsite1:
        return {bar, IDM_Visitourwebsite1};
    case FormControl::Checkforupdates1:
        return {bar, IDM_Checkforupdates1};
    case FormControl::SelectAllItems1:
        return {contextMenu, IDM_SelectAllItems1};
    case FormControl::DeselectAllItems1:
        return {contextMenu, IDM_DeselectAllItems1};
    case FormControl::Showfileinformation1:
        return {contextMenu, IDM_Showfileinformation1};
    case FormControl::Opencontainingfolder1:
        return {contextMenu, IDM_Opencontainingfolder1};
    default:
        return {};
    }
}

int tabIndex(app::FormControl control)
{
    switch (control) {
    case app::FormControl::TabSheet1:
        return 0;
    case app::FormControl::TabSheet2:
        return 1;
    case app::FormControl::TabSheet3:
        return 2;
    default:
        return -1;
    }
}

} // namespace

void TForm1::setEnabled(app::FormControl control, bool enabled)
{
    if (control == app::FormControl::PopupMenu1) {
        contextMenuEnabled_ = enabled;
        return;
    }
    if (HWND window = controlFor(control)) {
        EnableWindow(window, enabled ? TRUE : FALSE);
        return;
    }
    const MenuItemRef item = menuItemFor(control, window_, contextMenu_);
    if (item.menu == nullptr)
        return;
    EnableMenuItem(item.menu, item.id,
                   (item.byPosition ? MF_BYPOSITION : MF_BYCOMMAND) | (enabled ? MF_ENABLED : MF_GRAYED));
    if (item.menu == GetMenu(window_))
        DrawMenuBar(window_);
}

bool TForm1::isEnabled(app::FormControl control) const
{
    if (control == app::FormControl::PopupMenu1)
        return contextMenuEnabled_;
    if (HWND window = controlFor(control))
        return IsWindowEnabled(window) != FALSE;
    const MenuItemRef item = menuItemFor(control, window_, contextMenu_);
    if (item.menu == nullptr)
        return false;
    const UINT state = GetMenuState(item.menu, item.id, item.byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

void TForm1::setCaption(app::FormControl control, const std::string &text)
{
    const std::wstring wide = platform::win32::wideFromUtf8(text);
    const int tab = tabIndex(control);
    if (tab >= 0) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t *>(wide.c_str());
        SendMessageW(tabControl(), TCM_SETITEMW, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
        return;
    }
    if (HWND window = controlFor(control)) {
        SetWindowTextW(window, wide.c_str());
        return;
    }
    const MenuItemRef item = menuItemFor(control, window_, contextMenu_);
    if (item.menu == nullptr)
        return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t *>(wide.c_str());
    SetMenuItemInfoW(item.menu, item.id, item.byPosition ? TRUE : FALSE, &info);
    if (item.menu == GetMenu(window_))
        DrawMenuBar(window_);
}

bool TForm1::isChecked(app::FormControl control) const
{
    HWND box = controlFor(control);
    return box != nullptr && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::setChecked(app::FormControl control, bool checked)
{
    // BM_SETCHECK sends no BN_CLICKED, so no handler runs.
    if (HWND box = controlFor(control))
        SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TForm1::showTab(app::FormControl tab)
{
    const int index = tabIndex(tab);
    if (index >= 0)
        showPage(index);
}

void TForm1::setFolderBoxText(const platform::NativePath &text)
{
    SetWindowTextW(Control(IDC_Edit1), platform::win32::wideFromUtf8(text).c_str());
}

platform::NativePath TForm1::folderBoxText() const
{
    return platform::win32::utf8FromWide(windowText(Control(IDC_Edit1)));
}

void TForm1::addLanguage(const core::LanguageFile &language)
{
    SendMessageW(Control(IDC_cbLang), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(platform::win32::wideFromUtf8(language.name).c_str()));
    languageFiles_.push_back(language.fileName);
}

int TForm1::languageCount() const
{
    return static_cast<int>(SendMessageW(Control(IDC_cbLang), CB_GETCOUNT, 0, 0));
}

std::string TForm1::languageText(int index) const
{
    HWND box = Control(IDC_cbLang);
    const auto length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return platform::win32::utf8FromWide(text);
}

platform::NativePath TForm1::languageFileName(int index) const
{
    if (index < 0 || index >= static_cast<int>(languageFiles_.size()))
        return {};
    return languageFiles_[static_cast<std::size_t>(index)];
}

int TForm1::selectedLanguage() const
{
    const auto selected = SendMessageW(Control(IDC_cbLang), CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void TForm1::selectLanguage(int index)
{
    SendMessageW(Control(IDC_cbLang), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TForm1::appendRow(const platform::ListedFile &file, std::uint64_t size, const std::string &status, bool checked)
{
    resultList_.append(file, size, status, checked);
}

void TForm1::clearRows()
{
    resultList_.clear();
}

void TForm1::publishPendingRows()
{
    resultList_.publishRows();
}

int TForm1::rowCount() const
{
    return resultList_.count();
}

bool TForm1::isRowChecked(int row) const
{
    return resultList_.isChecked(row);
}

void TForm1::setRowChecked(int row, bool checked)
{
    resultList_.setChecked(row, checked);
}

void TForm1::setAllRowsChecked(bool checked)
{
    resultList_.setChecked(-1, checked);
}

platform::ListedFile TForm1::listedFile(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return resultList_.listedFile(row);
}

void TForm1::setRowStatus(int row, const std::string &status)
{
    resultList_.setStatus(row, status);
}

void TForm1::setColumnCaption(app::ListColumn column, const std::string &caption)
{
    resultList_.setColumnCaption(static_cast<int>(column), caption);
}

std::optional<int> TForm1::selectedRow() const
{
    const auto row = SendMessageW(Control(IDC_ListView1), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    return row < 0 ? std::nullopt : std::optional<int>(static_cast<int>(row));
}

std::optional<int> TForm1::focusedRow() const
{
    const auto row = SendMessageW(Control(IDC_ListView1), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    return row < 0 ? std::nullopt : std::optional<int>(static_cast<int>(row));
}

bool TForm1::isRowSelected(int row) const
{
    return (SendMessageW(Control(IDC_ListView1), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

void TForm1::showMessageBox(const std::string &text, const std::string &caption, app::MessageIcon icon)
{
    win32::showMessageBox(text, caption, icon);
}

void TForm1::raiseRegError(const core::RegError &error)
{
    // The program's default error handling: the message in a box, and on.
    win32::showMessageBox(error.message(), app::kApplicationTitle, app::MessageIcon::Warning);
}

void TForm1::runLater(std::function<void()> call)
{
    laterCalls_.push_back(std::move(call));
    PostMessageW(window_, kRunLaterMessage, 0, 0);
}

void TForm1::playSound(const platform::NativePath &file)
{
    platform::playWaveFileSync(file);
}

std::unique_ptr<app::FrequentEventPump> TForm1::frequentPump(app::InputDelay delay)
{
    return std::make_unique<win32::FrequentPump>(delay == app::InputDelay::None ? std::chrono::microseconds(0)
                                                                                : std::chrono::milliseconds(1));
}

void TForm1::pumpMessages()
{
    win32::pumpWaitingMessages();
}

void TForm1::startTimer(app::FormTimer timer, std::chrono::milliseconds interval)
{
    SetTimer(window_, timerId(timer), static_cast<UINT>(interval.count()), nullptr);
}

void TForm1::stopTimer(app::FormTimer timer)
{
    KillTimer(window_, timerId(timer));
}

void TForm1::closeWindow()
{
    onClose();
}

void TForm1::languageChanged()
{
    if (updateDialog_ != nullptr)
        updateDialog_->logic().SetLanguage();
}

void TForm1::newVersionFound(const std::string &version)
{
    if (updateDialog_ != nullptr)
        updateDialog_->logic().OfferDownload(version);
}
