#pragma once
// The main window TForm1 and its global Form1.

#include "app/Form1Logic.h"
#include "platform/Paths.h"
#include "qt/ResultList.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;

namespace Ui {
class Form1;
}

class Form1View;

// The main window: the folder box, the result list, the Scan, Stop and Delete
// commands, the settings and the language choice. What each handler does is
// the window logic's (app::Form1Logic); this class shows it with Qt's widgets.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The handlers' behaviour, shared with every front end.
    app::Form1Logic &logic() const { return *logic_; }

    // Event handlers.
    void FormCreate();
    void Timer1Timer();
    void Exit1Click();
    void btnScanClick();
    void btnStopClick();
    void btnDeleteClick();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void cbxNotifyOnNewVersionClick();
    void cbLangChange();
    void Button1Click();
    void PopupMenu1Popup();
    void SelectAllItems1Click();
    void DeselectAllItems1Click();
    void Showfileinformation1Click();
    void Opencontainingfolder1Click();
    void Label2Click();
    void Visitourwebsite1Click();
    void Image2Click();
    void FollowusonFacebook1Click();
    void Checkforupdates1Click();

    // Puts a folder into the folder box. Its text is for the eye (a name
    // that is not UTF-8 shows replacement marks); while the text stays as it
    // was put, Scan uses the folder's exact bytes.
    void showFolderInFolderBox(const platform::NativePath &folder);

signals:
    // The window was closed: by Exit, its close box, Alt+F4, the window
    // manager or a termination signal. The program ends once the handler
    // that may be running has returned.
    void Closed();
    // Another language was chosen: every window puts its texts in place.
    void LanguageChanged();
    // Check for updates found a newly published version.
    void NewVersionFound(const QString &version);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::Form1> ui;
    std::unique_ptr<Form1View> view_;
    std::unique_ptr<app::Form1Logic> logic_;

public:
    // The window's controls, named as in its form description.
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QFrame *Bevel1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *TabSheet3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnScan = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnDelete = nullptr;
    QTableView *ListView1 = nullptr;
    ResultListModel *Rows = nullptr; // the rows and column captions of ListView1
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *cbxNotifyOnNewVersion = nullptr;
    QComboBox *cbLang = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *Menu1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *FollowusonFacebook1 = nullptr;
    QAction *Visitourwebsite1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Checkforupdates1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *SelectAllItems1 = nullptr;
    QAction *DeselectAllItems1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Showfileinformation1 = nullptr;
    QAction *Opencontainingfolder1 = nullptr;
    QTimer *Timer1 = nullptr;

private:
    void setUpControls();
    void connectHandlers();
    void describeForAssistiveTechnology();
    void showPicture(QLabel *target, const QString &resource);
};

// The one main window, for code outside its own methods.
extern TForm1 *Form1;
