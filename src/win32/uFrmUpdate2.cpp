// TFrmUpdate2 of the Windows program: the update dialog over its dialog template, the view its logic drives.
#include "win32/uFrmUpdate2.h"

#include "platform/WideText.h"
#include "win32/ControlIds.h"
#include "win32/Dpi.h"
#include "win32/GuardedCall.h"
#include "win32/MessagePump.h"
#include "win32/Unit1.h"

namespace {

// Runs the update dialog as a hidden modeless window that can be shown as if modal. Creating the
// window sends WM_INITDIALOG, where the object is tied to the window, the controls are laid out,
// the logic is made and the timer starts; later messages pass through DialogProc to handleMessage
// and on to the logic. The logic acts back through the view's methods. showModal and close share
// showing_, which both guards against a second showing and ends the message loop.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kPanelGrey = RGB(239, 239, 239);
constexpr COLORREF kNoticeOrange = RGB(210, 105, 0);

// Places in pixels at 96 dpi: left, top, width, height.
struct Place {
    int id;
    int left, top, width, height;
};
// The rows stack without gaps: the bevel ends at 155 + 2 = 157, where the panel begins, and the
// panel ends at 157 + 65 = 222, the client height. The buttons are placed relative to the dialog,
// hence 157 + 20 = 177, so moving the panel means moving them too.
constexpr Place kPlaces[] = {
    {IDC_Upd_Label1, 24, 24, 145, 16},
    {IDC_Upd_Label2, 24, 48, 510, 16},
    {IDC_Upd_Label3, 24, 71, 510, 16},
    {IDC_Upd_Label4, 24, 94, 510, 16},
    {IDC_Upd_Bevel1, 0, 155, 558, 2},
    {IDC_Upd_Panel1, 0, 157, 558, 65},
    // The buttons sit on the panel, at 24,20 and 135,20 of it.
    {IDC_Upd_btnYes, 24, 177, 105, 25},
    {IDC_Upd_btnNo, 135, 177, 105, 25},
};

int controlId(app::DialogControl control)
{
    switch (control) {
    case app::DialogControl::Label2:
        return IDC_Upd_Label2;
    case app::DialogControl::Label3:
        return IDC_Upd_Label3;
    case app::DialogControl::Label4:
        return IDC_Upd_Label4;
    case app::DialogControl::btnYes:
        return IDC_Upd_btnYes;
    case app::DialogControl::btnNo:
        return IDC_Upd_btnNo;
    }
    return 0;
}

} // namespace

// CreateDialogParamW runs DialogProc before it returns, so the brushes and desktop_ must be ready
// by then; logic_ is filled in during that call.
TFrmUpdate2::TFrmUpdate2(HINSTANCE instance, HWND mainWindow)
    : mainWindow_(mainWindow)
    , white_(CreateSolidBrush(kWhite))
    , panelGrey_(CreateSolidBrush(kPanelGrey))
    , desktop_(mainWindow)
{
    // Owned by the main window, so it stays above it and leaves with it.
    window_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FrmUpdate2), mainWindow, DialogProc,
                                 reinterpret_cast<LPARAM>(this));
    if (window_ != nullptr)
        win32::registerDialogWindow(window_);
}

TFrmUpdate2::~TFrmUpdate2()
{
    // Unregistered first, so that the message handling never holds a destroyed handle. The font
    // and brushes go after the window that paints with them.
    if (window_ != nullptr) {
        win32::unregisterDialogWindow(window_);
        DestroyWindow(window_);
    }
    if (boldFont_ != nullptr)
        DeleteObject(boldFont_);
    DeleteObject(white_);
    DeleteObject(panelGrey_);
}

INT_PTR CALLBACK TFrmUpdate2::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto *self = reinterpret_cast<TFrmUpdate2 *>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->setUpControls();
        // Made after the layout, so the logic starts with a view whose controls are in place.
        self->logic_ = std::make_unique<app::FrmUpdate2Logic>(*self);
        if (Form1 != nullptr) {
            app::Form1Logic &mainLogic = Form1->logic();
            // Holds a reference to the main window's logic, which must therefore outlive any use
            // of this callback.
            self->logic_->setNotifyWanted([&mainLogic] { return mainLogic.NotifyOnNewVersionWanted(); });
        }
        // The timer repeats every 6 seconds until stopTimer ends it, whether or not the dialog is
        // showing.
        SetTimer(window, IDT_FrmUpdate2_Timer1, 6000, nullptr);
        // FALSE keeps the dialog manager from setting the focus; showModal does that when the
        // dialog appears.
        return FALSE;
    }
    auto *self = reinterpret_cast<TFrmUpdate2 *>(GetWindowLongPtrW(window, DWLP_USER));
    // Some messages arrive before WM_INITDIALOG has stored the pointer, and the layout sends more
    // before logic_ exists; both get the default handling.
    if (self == nullptr || self->logic_ == nullptr)
        return FALSE;
    return self->handleMessage(message, wParam, lParam);
}

INT_PTR TFrmUpdate2::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // BN_CLICKED is 0, so the IDCANCEL that the dialog manager sends for Esc, with a zero high
        // word, passes this test as well.
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        if (LOWORD(wParam) == IDC_Upd_btnYes)
            RunGuarded([this] { logic_->btnYesClick(); });
        else if (LOWORD(wParam) == IDC_Upd_btnNo || LOWORD(wParam) == IDCANCEL)
            RunGuarded([this] { logic_->btnNoClick(); });
        return TRUE;
    case WM_TIMER:
        if (wParam == IDT_FrmUpdate2_Timer1)
            RunGuarded([this] { logic_->Timer1Timer(); });
        return TRUE;
    case WM_CLOSE:
        // Only hides the window, so the same dialog can be shown again.
        close();
        return TRUE;
    case WM_CTLCOLORDLG:
        // For the WM_CTLCOLOR messages a dialog procedure returns the brush itself, not TRUE. The
        // brush stays owned by this object.
        return reinterpret_cast<INT_PTR>(white_);
    case WM_CTLCOLORSTATIC:
        return onControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    default:
        return FALSE;
    }
}

void TFrmUpdate2::setUpControls()
{
    const UINT dpi = win32::dpiOf(window_);
    const SIZE frame = win32::frameSizeFor(window_,
                                           {win32::scaledForDpi(win32::kFrmUpdate2ClientWidth, dpi),
                                            win32::scaledForDpi(win32::kFrmUpdate2ClientHeight, dpi)},
                                           false, dpi);
    SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    for (const Place &place : kPlaces) {
        SetWindowPos(GetDlgItem(window_, place.id), nullptr, win32::scaledForDpi(place.left, dpi),
                     win32::scaledForDpi(place.top, dpi), win32::scaledForDpi(place.width, dpi),
                     win32::scaledForDpi(place.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The dialog's own font is only read; a bold copy is made from its description. WM_SETFONT
    // does not pass ownership, so the destructor deletes the copy.
    const auto dialogFont = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    GetObjectW(dialogFont, sizeof(face), &face);
    face.lfWeight = FW_BOLD;
    boldFont_ = CreateFontIndirectW(&face);
    SendMessageW(GetDlgItem(window_, IDC_Upd_Label1), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
}

INT_PTR TFrmUpdate2::onControlColour(HDC dc, HWND control)
{
    if (control == GetDlgItem(window_, IDC_Upd_Panel1)) {
        // The brush fills only the area around the text; the background colour must match it or
        // the text would stand in a box of another colour.
        SetBkColor(dc, kPanelGrey);
        return reinterpret_cast<INT_PTR>(panelGrey_);
    }
    SetBkColor(dc, kWhite);
    SetTextColor(dc, control == GetDlgItem(window_, IDC_Upd_Label4) ? kNoticeOrange : GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<INT_PTR>(white_);
}

void TFrmUpdate2::centreOverMainWindow()
{
    RECT owner;
    RECT own;
    GetWindowRect(mainWindow_, &owner);
    GetWindowRect(window_, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // Half the difference in size goes on each side: an owner at left 100 and 800 wide with a
    // dialog 560 wide gives 100 + (800 - 560) / 2 = 220.
    SetWindowPos(window_, nullptr, owner.left + (owner.right - owner.left - width) / 2,
                 owner.top + (owner.bottom - owner.top - height) / 2, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TFrmUpdate2::setCaption(app::DialogControl control, const std::string &text)
{
    SetWindowTextW(GetDlgItem(window_, controlId(control)), platform::win32::wideFromUtf8(text).c_str());
}

void TFrmUpdate2::stopTimer()
{
    // A WM_TIMER already in the queue is not removed and can still arrive afterwards.
    KillTimer(window_, IDT_FrmUpdate2_Timer1);
}

void TFrmUpdate2::showModal()
{
    // A nested call returns at once without waiting for the dialog to close.
    if (showing_)
        return;
    showing_ = true;
    // Modal to the main window: it takes no input until the dialog closes,
    // and the caller waits here, handling messages, as a modal loop does.
    centreOverMainWindow();
    EnableWindow(mainWindow_, FALSE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(GetDlgItem(window_, IDC_Upd_btnYes));
    MSG message;
    while (showing_) {
        // A null window takes the messages of the whole thread, so timers and other windows keep
        // working while the caller waits. The loop ends once a handled message has led to close().
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The program is ending: leave WM_QUIT for the main loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            close();
            break;
        }
        if (got < 0)
            break;
        win32::dispatchMessage(message);
    }
}

void TFrmUpdate2::close()
{
    if (!showing_)
        return;
    showing_ = false;
    // Enabled before the dialog is hidden: with its owner still disabled, Windows could activate
    // another program's window instead.
    EnableWindow(mainWindow_, TRUE);
    ShowWindow(window_, SW_HIDE);
    SetActiveWindow(mainWindow_);
}

void TFrmUpdate2::raiseRegError(const core::RegError &error)
{
    HandleApplicationError(error.message());
}

void TFrmUpdate2::pumpMessages()
{
    win32::pumpWaitingMessages();
}
