// The main window's controls as the window logic sees them: app::MainWindowView over TForm1's Win32 controls.
#pragma once

#include "app/FormView.h"
#include "win32/Desktop.h"

#include <string>
#include <vector>

// Lets the main window's logic work a Win32 window through app::MainWindowView: controls, tabs,
// timers and columns are named by app enums and texts pass as std::string, so no window handle
// crosses the interface. The adapter refers to the form without owning it, and holds its own
// Desktop and a list of language files kept in step with the entries of the language box. Rows and
// languages are addressed by int index, so an index holds good only while the list behind it keeps
// its order.
class TForm1;

// form_ is a reference and cannot be reseated, so a view serves one form for its whole life and
// cannot be assigned.
class Form1View final : public app::MainWindowView {
public:
    // Made once the window's controls are, before its logic; the window
    // outlives it.
    explicit Form1View(TForm1 &form);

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
    // Empty when there is no such row, so test it before passing the value to listedFile or
    // setRowStatus.
    [[nodiscard]] std::optional<int> selectedRow() const override;
    [[nodiscard]] std::optional<int> focusedRow() const override;
    [[nodiscard]] bool isRowSelected(int row) const override;

    void showMessageBox(const std::string &text, const std::string &caption, app::MessageIcon icon) override;
    void raiseRegError(const core::RegError &error) override;
    // Whatever the call captures by reference must still exist when it runs, which may be after
    // the caller has returned.
    void runLater(std::function<void()> call) override;

    // The reference is to a member, so it must not be kept longer than this view.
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
    TForm1 &form_;
    win32::Desktop desktop_;
    // The file each entry of cbLang was listed from, by the entry's index.
    std::vector<platform::NativePath> languageFiles_;
};
