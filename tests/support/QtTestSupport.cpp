// The window helpers of the tests: the program's windows, a message-box catcher, row captions.
#include "support/QtTestSupport.h"

#include "BuildConfig.h"
#include "core/TextLookup.h"
#include "qt/Unit1.h"
#include "qt/Unit1Update.h"
#include "qt/uFrmUpdate2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport {

// Defined here rather than in the class, so the destructor must also stand in this file, where the
// type is complete and the unique_ptr can delete it.
struct MessageBoxCatcher::State {
    QTimer timer;
    QStringList seen;
};

MessageBoxCatcher::MessageBoxCatcher()
    : state_(std::make_unique<State>())
{
    state_->timer.setInterval(5);
    // The timer also fires inside the nested event loop of a modal box, so a test blocked in
    // exec() gets free without acting itself. The lambda holds a plain pointer to the state; the
    // timer is part of that state, so no tick can outlive it.
    QObject::connect(&state_->timer, &QTimer::timeout, [state = state_.get()] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box == nullptr || !box->isVisible())
                continue;
            state->seen << box->windowTitle() + QLatin1Char('|') + box->text();
            // Closing hides the box, so the next tick skips it and each showing is recorded once,
            // as "title|text". The result is Ok whichever buttons the box offers.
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
    core::SetCurrentLanguageFile({});
    platform::NativePath folder = programFolder;
    if (folder.empty()) {
        // The temporary folder is a member, so it stays on disk as long as the windows that use
        // it.
        ownFolder_.emplace();
        folder = ownFolder_->root();
    }
    // The window's own file, as the running window finds it.
    platform::overrideExecutablePathForTesting(platform::withTrailingSlash(folder) + buildconfig::kWindowProgram);
    form_ = std::make_unique<TForm1>();
    dialog_ = std::make_unique<TFrmUpdate2>();
    ConnectUpdateDialog(*form_, *dialog_);
    // Tests run the automatic update check themselves when they want it; a
    // test that handles events for six seconds must not start a real query.
    dialog_->Timer1->stop();
}

ProgramWindows::~ProgramWindows()
{
    // The windows go first, while the path override still holds; only then are the globals reset
    // for the next test.
    dialog_.reset();
    form_.reset();
    platform::overrideExecutablePathForTesting({});
    bStop = 0;
    core::SetCurrentLanguageFile({});
}

void ProgramWindows::settle(int milliseconds)
{
    // Keeps handling events until the whole time has passed, even when none are waiting; with 0 it
    // handles none.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

QString shownText(const TForm1 &form, int row, app::ListColumn column)
{
    // Rows still pending are published first, so the text read below is current.
    form.Rows->publishPendingRows();
    return form.Rows->data(form.Rows->index(row, static_cast<int>(column)), Qt::DisplayRole).toString();
}

QStringList rowCaptions(const TForm1 &form)
{
    QStringList captions;
    for (int row = 0; row < form.Rows->count(); ++row)
        captions << shownText(form, row, app::ListColumn::File);
    return captions;
}

QString columnCaption(const TForm1 &form, app::ListColumn column)
{
    return form.Rows->headerData(static_cast<int>(column), Qt::Horizontal, Qt::DisplayRole).toString();
}

struct CountedEventSources::State {
    struct PostedEventTarget : QObject {
        int *handled = nullptr;
        bool event(QEvent *e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            // Counts on delivery, not on posting: two posts leave the count unchanged until the
            // event loop runs, then add 2.
            ++*handled;
            return true;
        }
    };

    int handled = 0;
    PostedEventTarget target;
    QTimer timer;
    int pipeEnds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> readable;
};

CountedEventSources::CountedEventSources()
    : state_(std::make_unique<State>())
{
    State &state = *state_;
    state.target.handled = &state.handled;
    state.timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&state.timer, &QTimer::timeout, [&state] { ++state.handled; });
    EXPECT_EQ(::pipe(state.pipeEnds), 0);
    state.readable = std::make_unique<QSocketNotifier>(state.pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(state.readable.get(), &QSocketNotifier::activated, [&state] {
        char byte = 0;
        // Takes one byte per activation. The notifier fires again while bytes remain, so three
        // writes count as three events, not one.
        if (::read(state.pipeEnds[0], &byte, 1) == 1)
            ++state.handled;
    });
}

CountedEventSources::~CountedEventSources()
{
    // The notifier must go before its descriptor is closed, or the event loop would still be
    // watching a closed descriptor.
    state_->readable.reset();
    ::close(state_->pipeEnds[0]);
    ::close(state_->pipeEnds[1]);
}

void CountedEventSources::post()
{
    // The event queue takes ownership of the event and deletes it, so it must come from the heap.
    QCoreApplication::postEvent(&state_->target, new QEvent(QEvent::User));
}

void CountedEventSources::write()
{
    EXPECT_EQ(::write(state_->pipeEnds[1], "x", 1), 1);
}

QTimer &CountedEventSources::timer()
{
    // Handed out unstarted and without an interval; the test sets both.
    return state_->timer;
}

int CountedEventSources::handled() const
{
    return state_->handled;
}

} // namespace testsupport
