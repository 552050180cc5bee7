// TForm1 of the Windows program: the main window's creation, its messages and the handler each of them runs.
#include "win32/Unit1.h"

#include "platform/WideText.h"
#include "win32/GuardedCall.h"
#include "win32/MessagePump.h"
#include "win32/Unit1View.h"

#include "BuildConfig.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <string>

// Runs the main window as a modeless dialog with three child dialogs as tab pages. Window messages
// enter through DialogProc, with those of page controls relayed by PageProc, and handleMessage
// sorts them into handlers that call the logic inside guarded. The logic answers through the view
// methods, which turn its control names into window handles or menu items and its UTF-8 text into
// UTF-16. Two vectors run parallel to the controls: rowFiles_ to the list view's rows and
// languageFiles_ to the language box's entries. The window must exist, with pages, texts and fonts
// set up, before controls are placed.
TForm1 *Form1 = nullptr;

namespace {

// Posted to the window to run the calls of runLater once the loop runs.
constexpr UINT kRunLaterMessage = WM_APP + 1;

// In tab order: the index here is also the index in pages_, the tab control's item index and the
// value tabIndex returns.
constexpr int kPageTemplates[3] = {IDD_TabSheet1, IDD_TabSheet2, IDD_TabSheet3};

// The handler a WM_COMMAND runs, by the control or menu item it comes from and
// its notification code.
struct CommandHandler {
    int id;
    int code;
    void (app::Form1Logic::*handler)();
};

// Buttons and menu items report with BN_CLICKED; the header's picture and
// link with STN_CLICKED (they have SS_NOTIFY); the language box with
// CBN_SELCHANGE, which only the user's pick sends (CB_SETCURSEL from code
// does not). Esc (IDCANCEL) runs nothing: it does not close the main window.
constexpr CommandHandler kCommandHandlers[] = {
    {IDC_Button1, BN_CLICKED, &app::Form1Logic::Button1Click},
    {IDC_btnScan, BN_CLICKED, &app::Form1Logic::btnScanClick},
    {IDC_btnStop, BN_CLICKED, &app::Form1Logic::btnStopClick},
    {IDC_btnDelete, BN_CLICKED, &app::Form1Logic::btnDeleteClick},
    {IDC_CheckBox1, BN_CLICKED, &app::Form1Logic::CheckBox1Click},
    {IDC_CheckBox2, BN_CLICKED, &app::Form1Logic::CheckBox2Click},
    {IDC_CheckBox3, BN_CLICKED, &app::Form1Logic::CheckBox3Click},
    {IDC_cbxNotifyOnNewVersion, BN_CLICKED, &app::Form1Logic::cbxNotifyOnNewVersionClick},
    {IDM_Exit1, BN_CLICKED, &app::Form1Logic::Exit1Click},
    {IDM_FollowusonFacebook1, BN_CLICKED, &app::Form1Logic::FollowusonFacebook1Click},
    {IDM_Visitourwebsite1, BN_CLICKED, &app::Form1Logic::Visitourwebsite1Click},
    {IDM_Checkforupdates1, BN_CLICKED, &app::Form1Logic::Checkforupdates1Click},
    {IDM_SelectAllItems1, BN_CLICKED, &app::Form1Logic::SelectAllItems1Click},
    {IDM_DeselectAllItems1, BN_CLICKED, &app::Form1Logic::DeselectAllItems1Click},
    {IDM_Showfileinformation1, BN_CLICKED, &app::Form1Logic::Showfileinformation1Click},
    {IDM_Opencontainingfolder1, BN_CLICKED, &app::Form1Logic::Opencontainingfolder1Click},
    {IDC_Label2, STN_CLICKED, &app::Form1Logic::Label2Click},
    {IDC_Image2, STN_CLICKED, &app::Form1Logic::Image2Click},
    {IDC_cbLang, CBN_SELCHANGE, &app::Form1Logic::cbLangChange},
};

} // namespace

// CreateDialogParamW sends WM_INITDIALOG before it returns, so all of the set-up and the logic's
// FormCreate run inside this constructor. Form1 is therefore set beforehand. If creation fails,
// window_ stays null and the caller has to test Handle().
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
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<TForm1 *>(lParam)->onInitDialog(window);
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

void TForm1::onInitDialog(HWND window)
{
    window_ = window;
    setUpControls();
    view_ = std::make_unique<Form1View>(*this);
    logic_ = std::make_unique<app::Form1Logic>(*view_);
    RunGuarded([this] { logic_->FormCreate(); });
    // Timer1 runs from the window's creation; its first tick starts the
    // language once the message loop runs.
    SetTimer(window_, IDT_Form1_Timer1, 1, nullptr);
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
    case WM_DPICHANGED:
        onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return TRUE;
    case WM_CLOSE:
        close();
        return TRUE;
    case WM_QUERYENDSESSION:
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_ENDSESSION:
        // The session ends: whatever runs is stopped as Exit stops it.
        if (wParam != FALSE)
            close();
        return TRUE;
    default:
        return FALSE;
    }
}

// Start-up of the controls.

void TForm1::setUpControls()
{
    SetWindowTextW(window_,
                   platform::win32::wideFromUtf8(std::string("Kestrune v") + buildconfig::kVersionMajorMinor).c_str());
    setUpIcons();
    dpi_ = win32::dpiOf(window_);
    setUpPages();
    resultList_.attach(Control(IDC_ListView1));
    setUpFonts();
    setUpHints();
    SetWindowTextW(Control(IDC_Label2), platform::win32::wideFromUtf8(buildconfig::kWebHost).c_str());
    nameThePictures();

    contextMenuBar_ = LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_PopupMenu1));
    contextMenu_ = GetSubMenu(contextMenuBar_, 0);
    placeControls(std::nullopt);
    showPage(0);
}

void TForm1::setUpIcons()
{
    const auto icon = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    const auto smallIcon = static_cast<HICON>(LoadImageW(
        instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

void TForm1::setUpPages()
{
    HWND tabs = tabControl();
    const wchar_t *captions[3] = {L"  Scanner ", L" Settings ", L" Language "};
    const wchar_t *names[3] = {L"TabSheet1", L"TabSheet2", L"TabSheet3"};
    for (int index = 0; index < 3; ++index) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t *>(captions[index]);
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        pages_[index] = CreateDialogParamW(instance_, MAKEINTRESOURCEW(kPageTemplates[index]), window_, PageProc, 0);
        SetWindowTextW(pages_[index], names[index]);
    }
}

// TCM_SETCURSEL sends no TCN_SELCHANGE, so onNotify can call this without being called again. The
// pages are shown with SW_SHOWNA, which does not activate them.
void TForm1::showPage(int index)
{
    SendMessageW(tabControl(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (int page = 0; page < 3; ++page)
        ShowWindow(pages_[page], page == index ? SW_SHOWNA : SW_HIDE);
}

// Events, each running the handler of the same name.

void TForm1::onCommand(int id, int code)
{
    for (const CommandHandler &command : kCommandHandlers) {
        if (command.id == id && command.code == code) {
            app::Form1Logic &logic = *logic_;
            RunGuarded([&logic, handler = command.handler] { (logic.*handler)(); });
            return;
        }
    }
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
    RunGuarded([this] { logic_->PopupMenu1Popup(); });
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
        RunGuarded([this] { logic_->Timer1Timer(); });
    else if (id == IDT_Form1_SettingsRetry)
        RunGuarded([this] { logic_->SettingsRetryTimer(); });
}

void TForm1::close()
{
    if (closed_)
        return;
    closed_ = true;
    // However the window is closed, a scan or a Delete in progress is
    // stopped as Exit stops it. The window is only hidden: it lives until
    // the message loop has ended, which is after the running handler has
    // returned to it.
    RunGuarded([this] { logic_->FormClose(); });
    ShowWindow(window_, SW_HIDE);
    PostQuitMessage(0);
}

void TForm1::runLater(std::function<void()> call)
{
    laterCalls_.push_back(std::move(call));
    // The message is only posted, so the call runs after the current handler returns to the loop,
    // or earlier if that handler pumps messages.
    PostMessageW(window_, kRunLaterMessage, 0, 0);
}

void TForm1::runQueuedCalls()
{
    while (!laterCalls_.empty()) {
        std::function<void()> call = std::move(laterCalls_.front());
        laterCalls_.pop_front();
        RunGuarded(call);
    }
}
