// The main window's controls as the window logic sees them: app::MainWindowView over TForm1's Qt widgets.
#pragma once

#include "app/FormView.h"
#include "qt/Unit1Shell.h"

#include <Qt>

class QTimer;
class TForm1;

class Form1View final : public app::MainWindowView {
public:
    // Made with the window, before its logic; the window outlives it.
    explicit Form1View(TForm1 &form);

    void setEnabled(app::FormControl control, bool enabled) override;
    bool isEnabled(app::FormControl control) const override;
    void setCaption(app::FormControl control, const std::string &text) override;
    bool isChecked(app::FormControl control) const override;
    void setChecked(app::FormControl control, bool checked) override;
    void showTab(app::FormControl tab) override;

    void setFolderBoxText(const platform::NativePath &text) override;
    platform::NativePath folderBoxText() const override;

    void addLanguage(const core::LanguageFile &language) override;
    int languageCount() const override;
    std::string languageText(int index) const override;
    platform::NativePath languageFileName(int index) const override;
    int selectedLanguage() const override;
    void selectLanguage(int index) override;

    void appendRow(const platform::ListedFile &file, std::uint64_t size, const std::string &status,
                   bool checked) override;
    void clearRows() override;
    void publishPendingRows() override;
    int rowCount() const override;
    bool isRowChecked(int row) const override;
    void setRowChecked(int row, bool checked) override;
    void setAllRowsChecked(bool checked) override;
    platform::ListedFile listedFile(int row) const override;
    void setRowStatus(int row, const std::string &status) override;
    void setColumnCaption(app::ListColumn column, const std::string &caption) override;
    std::optional<int> selectedRow() const override;
    std::optional<int> focusedRow() const override;
    bool isRowSelected(int row) const override;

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
    QTimer *timerOf(app::FormTimer timer) const;

    TForm1 &form_;
    QtDesktopShell desktop_;
    QTimer *settingsRetry_;
    // A combo box entry keeps the file name it was listed from, bytes as found.
    static constexpr int kFileNameRole = Qt::UserRole;
};
