#pragma once
// Standard output and standard error as the command line uses them: whether each is a terminal, and writing text to it.

#include "platform/SystemError.h"

#include <string_view>

namespace platform {

enum class StandardStream { Output, Error };

// True when the stream is a terminal that the user reads (a tty on Linux, a
// console on Windows), not a file, a pipe or nothing at all.
bool isTerminal(StandardStream stream);

// True when the stream is a terminal that takes the control sequences of
// VT100 terminals ("\r\033[K": back to the line's start and erase it). On
// Windows the console is asked to take them (Windows 10 and later can); an
// older console cannot.
bool takesLineControl(StandardStream stream);

// Writes all the bytes, which on Windows are UTF-8 text: to a console as
// UTF-16 through WriteConsoleW, so that every name shows as it is whatever
// the console's code page; to a file or a pipe as the UTF-8 bytes
// themselves. On Linux the bytes go as they are. No error when every byte was
// taken, else the system's reason.
SystemError writeText(StandardStream stream, std::string_view bytes);

#if defined(_WIN32)
// For a program without a console of its own (a window program given an
// action on its command line): the streams that were not redirected go to
// the console of the program that started it, if it has one.
void useStartingConsole();
#endif

} // namespace platform
