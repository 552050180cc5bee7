// The application object, which shows errors no handler caught.
#pragma once

#include <QApplication>

#include <exception>

// The application object. Errors that the program's own code does not catch
// (a stored setting of the wrong type, say) end up here: the message is shown
// in a box and the program goes on, as with any desktop program's default
// error handling.
class TApplication final : public QApplication {
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows an error that reached the application's default error handling.
void HandleApplicationException(const std::exception &error);

// Runs an event handler and hands any error it raises to the default error
// handling. Debian's Qt libraries are built without exception support, so an
// error must never unwind through Qt's own frames: every handler connected to
// a signal runs inside this.
template <typename Handler> void RunGuarded(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        HandleApplicationException(error);
    }
}
