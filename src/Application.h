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
