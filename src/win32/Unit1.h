// TForm1 of the Windows program: the main window over its dialog template, its messages and the handlers they run.
#pragma once

#include "app/Form1Logic.h"
#include "win32/ControlIds.h"
#include "win32/Dpi.h"
#include "win32/ResultListView.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class Form1View;
class TFrmUpdate2;

namespace win32 {
struct ControlPlace;
}

// The main window: the controls of its dialog template and its three tab
// pages. Every event runs the handler of the same name on Form1Logic, which
// shows what it does through the window's view (Form1View, win32/Unit1View.h).
class TForm1 final {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1();
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    [[nodiscard]] HWND Handle() const { return window_; }
    // A control by its identifier (win32/ControlIds.h), on the window or on
    // any of its tab pages; nullptr for an unknown identifier.
    [[nodiscard]] HWND Control(int id) const;
    // The tab page that holds the controls of the given tab (0, 1 or 2).
    [[nodiscard]] HWND Page(int index) const { return pages_[index]; }
    [[nodiscard]] app::Form1Logic &logic() { return *logic_; }

    // The update dialog, which hears of language changes and found versions.
    void setUpdateDialog(TFrmUpdate2 *dialog) { updateDialog_ = dialog; }
    [[nodiscard]] TFrmUpdate2 *updateDialog() const { return updateDialog_; }

    // ListView1.
    [[nodiscard]] win32::ResultListView &resultList() { return resultList_; }
    [[nodiscard]] const win32::ResultListView &resultList() const { return resultList_; }
    // PopupMenu1: the menu, and whether a right click on the list opens it.
    [[nodiscard]] HMENU contextMenu() const { return contextMenu_; }
    [[nodiscard]] bool isContextMenuEnabled() const { return contextMenuEnabled_; }
    void setContextMenuEnabled(bool enabled) { contextMenuEnabled_ = enabled; }
    // Makes the tab page of the given index (0, 1 or 2) the one shown.
    void showPage(int index);

    // Runs the call once the message loop runs, after the calls queued before
    // it, guarded as a handler is.
    void runLater(std::function<void()> call);
    // Closes the window however it is asked to: FormClose stops what runs,
    // the window hides and the message loop ends.
    void close();

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND window);
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void setUpControls();
    void setUpIcons();
    void setUpPages();
    // The fonts at the window's dpi, on every control.
    void setUpFonts();
    void setUpHints();
    void nameThePictures();
    // Every control at its place at the window's dpi, the frame around the
    // client area at the given place (centred on the screen without one).
    void placeControls(std::optional<POINT> topLeft);
    void placeFrame(std::optional<POINT> topLeft);
    void placeControl(const win32::ControlPlace &place);
    // The tab pages over the tabs' display area.
    void placePages();
    void onDpiChanged(UINT dpi, const RECT &suggested);
    void onCommand(int id, int code);
    LRESULT onNotify(const NMHDR &header);
    void onContextMenu(HWND from, POINT where);
    void onTimer(UINT_PTR id);
    void drawLink(const DRAWITEMSTRUCT &item);
    int linkWidth() const;
    bool onSetCursor(HWND over);
    void runQueuedCalls();
    HWND tabControl() const { return Control(IDC_PageControl1); }

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND pages_[3] = {};
    HMENU contextMenuBar_ = nullptr;
    HMENU contextMenu_ = nullptr;
    HWND hints_ = nullptr;
    UINT dpi_ = 96; // the window's, from its screen
    win32::OwnedFont font_;
    win32::OwnedFont boldFont_;
    win32::OwnedFont linkFont_;
    bool contextMenuEnabled_ = true;
    bool closed_ = false;
    win32::ResultListView resultList_;
    mutable std::unordered_map<int, HWND> controls_; // found by Control
    std::deque<std::function<void()>> laterCalls_;
    TFrmUpdate2 *updateDialog_ = nullptr;
    // The logic holds the view: made after it, it ends before it.
    std::unique_ptr<Form1View> view_;
    std::unique_ptr<app::Form1Logic> logic_;
};

// The one main window, for code outside its own methods.
extern TForm1 *Form1;

namespace win32 {

// The places of the main window's controls in pixels at 96 dpi, left, top,
// width, height; a page's controls relative to their tab page.
struct ControlPlace {
    int id;
    int page; // -1: on the window itself; 0, 1, 2: on that tab page
    int left;
    int top;
    int width;
    int height;
};
const std::vector<ControlPlace> &Form1Places();

} // namespace win32
