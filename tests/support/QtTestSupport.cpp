// The window helpers of the tests: the program's windows, a message-box catcher, row captions.
#include "support/QtTestSupport.h"

#include "core/TextLookup.h"
#include "qt/Unit1.h"
#include "qt/Unit1Update.h"
#include "qt/uFrmUpdate2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

namespace testsupport {

struct MessageBoxCatcher::State {
    QTimer timer;
    QStringList seen;
};

MessageBoxCatcher::MessageBoxCatcher()
    : state_(std::make_unique<State>())
{
    state_->timer.setInterval(5);
    QObject::connect(&state_->timer, &QTimer::timeout, [state = state_.get()] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box == nullptr || !box->isVisible())
                continue;
            state->seen << box->windowTitle() + QLatin1Char('|') + box->text();
            box->done(QMessageBox::Ok);
        }
    });
    state_->timer.start();
}

MessageBoxCatcher::~MessageBoxCatcher() = default;

const QStringList &MessageBoxCatcher::seen() const
{
    return state_->seen;
}

ProgramWindows::ProgramWindows(const platform::NativePath &programFolder)
{
    bStop = 0;
    SetCurrentLanguageFile({});
    platform::NativePath folder = programFolder;
    if (folder.empty()) {
        ownFolder_.emplace();
        folder = ownFolder_->root();
    }
    platform::overrideExecutablePathForTesting(platform::withTrailingSlash(folder) + "kestrune");
    form_ = std::make_unique<TForm1>();
    dialog_ = std::make_unique<TFrmUpdate2>();
    ConnectUpdateDialog(*form_, *dialog_);
    // Tests run the automatic update check themselves when they want it; a
    // test that handles events for six seconds must not start a real query.
    dialog_->Timer1->stop();
}

ProgramWindows::~ProgramWindows()
{
    dialog_.reset();
    form_.reset();
    platform::overrideExecutablePathForTesting({});
    bStop = 0;
    SetCurrentLanguageFile({});
}

void ProgramWindows::settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

QStringList rowCaptions(const TForm1 &form)
{
    QStringList captions;
    for (int row = 0; row < form.Rows->count(); ++row)
        captions << form.Rows->caption(row);
    return captions;
}

} // namespace testsupport
