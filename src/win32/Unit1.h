// TForm1 of the Windows program: the main window over its dialog template, the view its logic drives.
#pragma once

#include "app/Form1Logic.h"
#include "app/FormView.h"
#include "win32/ControlIds.h"
#include "win32/Desktop.h"
#include "win32/Dpi.h"
#include "win32/ResultListView.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TFrmUpdate2;

// The main window: the controls of its dialog template and its three tab
// pages. Every event goes to the handler of the same name on Form1Logic; this
// class only shows what the logic asks for and reports what the user did.
class TForm1 final : public app::MainWindowView {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1() override;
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

    // MainWindowView.
    void setEnabled(app::FormControl control, bool enabled) override;
    [[nodiscard]] bool isEnabled(app::FormControl control) const override;
    void setCaption(app::FormControl control, const std::string &text) override;
    [[nodiscard]] bool isChecked(app::FormControl control) const override;
    void setChecked(app::FormControl control, bool checked) override;
    void showTab(app::FormControl tab) override;
    void setFolderBoxText(const platform::NativePath &text) override;
    [[nodiscard]] platform::NativePath folderBoxText() const override;
    void addLanguage(const core::LanguageFile &language) override;
    [[nodiscard]] int languageCount() const override;
    [[nodiscard]] std::string languageText(int index) const override;
    [[nodiscard]] platform::NativePath languageFileName(int index) const override;
    [[nodiscard]] int selectedLanguage() const override;
    void selectLanguage(int index) override;
    void appendRow(const platform::ListedFile &file, std::uint64_t size, const std::string &status,
                   bool checked) override;
    void clearRows() override;
    void publishPendingRows() override;
    [[nodiscard]] int rowCount() const override;
    [[nodiscard]] bool isRowChecked(int row) const override;
    void setRowChecked(int row, bool checked) override;
    void setAllRowsChecked(bool checked) override;
    [[nodiscard]] platform::ListedFile listedFile(int row) const override;
    void setRowStatus(int row, const std::string &status) override;
    void setColumnCaption(app::ListColumn column, const std::string &caption) override;
    [[nodiscard]] std::optional<int> selectedRow() const override;
    [[nodiscard]] std::optional<int> focusedRow() const override;
    [[nodiscard]] bool isRowSelected(int row) const override;
    void showMessageBox(const std::string &text, const std::string &caption, app::MessageIcon icon) override;
    void raiseRegError(const core::RegError &error) override;
    void runLater(std::function<void()> call) override;
    app::DesktopShell &desktop() override { return desktop_; }
    void playSound(const platform::NativePath &file) override;
    std::unique_ptr<app::FrequentEventPump> frequentPump(app::InputDelay delay) override;
    void pumpMessages() override;
    void startTimer(app::FormTimer timer, std::chrono::milliseconds interval) override;
    void stopTimer(app::FormTimer timer) override;
    void closeWindow() override;
    void languageChanged() override;
    void newVersionFound(const std::string &version) override;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void setUpControls();
    void setUpListView();
    void setUpPages();
    // The fonts at the window's dpi, on every control.
    void setUpFonts();
    void setUpHints();
    void nameThePictures();
    // Every control at its place at the window's dpi, the frame around the
    // client area at the given place (centred on the screen without one).
    void placeControls(std::optional<POINT> topLeft);
    void showPage(int index);
    void onCommand(int id, int code);
    LRESULT onNotify(const NMHDR &header);
    void onContextMenu(HWND from, POINT where);
    void onTimer(UINT_PTR id);
    void onClose();
    void drawLink(const DRAWITEMSTRUCT &item);
    int linkWidth() const;
    bool onSetCursor(HWND over);
    void runQueuedCalls();
    // Runs a handler so that an error it raises is shown instead of
    // unwinding through the system's frames.
    void guarded(const std::function<void()> &handler);
    HWND controlFor(app::FormControl control) const;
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
    win32::Desktop desktop_;
    win32::ResultListView resultList_;
    std::vector<platform::NativePath> languageFiles_;
    mutable std::unordered_map<int, HWND> controls_; // found by Control
    std::deque<std::function<void()>> laterCalls_;
    TFrmUpdate2 *updateDialog_ = nullptr;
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
