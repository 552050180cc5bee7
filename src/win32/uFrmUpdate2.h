// TFrmUpdate2 of the Windows program: the update dialog over its dialog template, the view its logic drives.
#pragma once

#include "app/FormView.h"
#include "app/FrmUpdate2Logic.h"
#include "win32/Desktop.h"

#include <windows.h>

#include <memory>
#include <string>

// The update dialog: made hidden at start-up, shown modally over the main
// window when a new version is announced. Its Timer1 (6000 ms) runs from its
// creation and starts the automatic update check.
class TFrmUpdate2 final : public app::UpdateDialogView {
public:
    // `mainWindow` is the window it centres on and keeps disabled while shown.
    TFrmUpdate2(HINSTANCE instance, HWND mainWindow);
    ~TFrmUpdate2() override;
    TFrmUpdate2(const TFrmUpdate2 &) = delete;
    TFrmUpdate2 &operator=(const TFrmUpdate2 &) = delete;

    [[nodiscard]] HWND Handle() const { return window_; }
    [[nodiscard]] app::FrmUpdate2Logic &logic() { return *logic_; }

    // UpdateDialogView.
    void setCaption(app::DialogControl control, const std::string &text) override;
    void stopTimer() override;
    [[nodiscard]] bool isShowing() const override { return showing_; }
    void showModal() override;
    void close() override;
    void raiseRegError(const core::RegError &error) override;
    app::DesktopShell &desktop() override { return desktop_; }
    void pumpMessages() override;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void setUpControls();
    void centreOverMainWindow();
    INT_PTR onControlColour(HDC dc, HWND control);

    HWND mainWindow_;
    HWND window_ = nullptr;
    HFONT boldFont_ = nullptr;
    HBRUSH white_ = nullptr;
    HBRUSH panelGrey_ = nullptr;
    bool showing_ = false;
    win32::Desktop desktop_;
    std::unique_ptr<app::FrmUpdate2Logic> logic_;
};

namespace win32 {
// The update dialog's client area in pixels at 96 dpi.
inline constexpr int kFrmUpdate2ClientWidth = 558;
inline constexpr int kFrmUpdate2ClientHeight = 222;
} // namespace win32
