#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace Ui {
class FrmUpdate2;
}

// The published version file, and the product's download page that Yes
// opens. Both are fixed when the program is built.
extern const QString sVersionUrl;
extern const QString sProductPageUrl;

// What one version query came to. The result text alone cannot tell a query
// that got no answer in time from one that found no different version: both
// give the empty text.
struct UpdateQueryOutcome {
    // False when the wait ended before the query had its result (a silent or
    // slow server), or when no query could be started.
    bool answeredInTime = false;
    // The result text of CheckForUpdates.
    QString result;
};

// The update dialog: tells the user of a newly published version and offers
// to open the download page. Created hidden at start-up, right after the main
// window; its timer starts the automatic check about six seconds later.
class TFrmUpdate2 : public QDialog {
    Q_OBJECT

public:
    explicit TFrmUpdate2(QWidget *parent = nullptr);
    ~TFrmUpdate2() override;

    // Asks the download server which version is published. Returns the empty
    // text (the same version, none published, or no answer in time), "error1"
    // (the server could not be reached), "error2" (it answered with another
    // status than 200) or the published version when it differs from ours.
    // Waits a little over eight seconds at most, handling the program's
    // events meanwhile, so other handlers may run inside it.
    QString CheckForUpdates();

    // The same query and wait, telling also whether the answer came in time.
    UpdateQueryOutcome QueryPublishedVersion();

    // Shows the dialog modally, centred over the main window, and returns
    // when it has been closed.
    void ShowModal();

    // Event handlers.
    void Timer1Timer();
    void btnYesClick();
    void btnNoClick();

private:
    std::unique_ptr<Ui::FrmUpdate2> ui;

public:
    // The dialog's controls, named as in its form description.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QFrame *Bevel1 = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
    QTimer *Timer1 = nullptr;
};

// The one update dialog, for code outside its own methods.
extern TFrmUpdate2 *FrmUpdate2;

// The address the version query asks: the environment variable
// KESTRUNE_VERSION_URL when it is set (a mirror, or a test server), else
// sVersionUrl.
QString VersionQueryUrl();

// The dialog's announcement of a version: the text of sUpdate3 in the current
// language with every "%S" (in either case) replaced by "v" and the version.
QString NewVersionText(const QString &sVersion);
