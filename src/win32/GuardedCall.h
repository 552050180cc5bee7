// The Windows program's default error handling: an error no handler caught, shown in a box, and the program goes on.
#pragma once

#include <exception>
#include <string>

// Shows an error that reached the application's default error handling (a
// stored setting of the wrong type, say): the message in a warning box under
// the application's title. The program goes on.
void HandleApplicationError(const std::string &message);

// Runs an event handler and hands any error it raises to the default error
// handling. A handler runs inside the system's frames that called the window
// procedure, and an error must never unwind through them: every handler a
// message runs, runs inside this.
template <typename Handler> void RunGuarded(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        HandleApplicationError(error.what());
    }
}
