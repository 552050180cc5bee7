// Shared test helpers for the Qt windows: the program's windows, message boxes, row captions.
#pragma once

#include "app/FormView.h"
#include "support/TestSupport.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class TForm1;
class TFrmUpdate2;

namespace testsupport {

// Closes every message box that opens while it lives, recording caption and
// text of each ("caption|text").
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher &) = delete;
    MessageBoxCatcher &operator=(const MessageBoxCatcher &) = delete;
    const QStringList &seen() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The main window and the update dialog as the program creates them, with the
// program's globals reset. The program folder is `programFolder` when given
// (Langs/ and sound/ are looked for there), else a fresh empty folder.
class ProgramWindows {
public:
    explicit ProgramWindows(const platform::NativePath &programFolder = {});
    ~ProgramWindows();
    TForm1 &form() const { return *form_; }
    TFrmUpdate2 &dialog() const { return *dialog_; }
    // Runs the event loop briefly, so that pending timers fire.
    static void settle(int milliseconds = 20);

private:
    std::optional<TempTree> ownFolder_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TFrmUpdate2> dialog_;
};

// What the result list shows, as its view reads it from the rows' model once
// every row appended so far has been handed to it: the text of a row in a
// column, the captions of the rows (the File column), a column's caption.
QString shownText(const TForm1 &form, int row, app::ListColumn column);
QStringList rowCaptions(const TForm1 &form);
QString columnCaption(const TForm1 &form, app::ListColumn column);

// Every kind of event an event pump must handle: an event posted to the
// thread, a timer falling due, a descriptor turning readable.
enum class EventSource { PostedEvent, Timer, Descriptor };

// One source of each kind, counting the events handled: `post` posts an
// event, `write` makes the descriptor readable, and `timer` counts each time
// it falls due (the test starts it; it is precise).
class CountedEventSources {
public:
    CountedEventSources();
    ~CountedEventSources();
    CountedEventSources(const CountedEventSources &) = delete;
    CountedEventSources &operator=(const CountedEventSources &) = delete;

    void post();
    void write();
    QTimer &timer();
    int handled() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace testsupport
