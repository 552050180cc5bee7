#pragma once
// Opening the window from the command line: the window program beside the command line's own file.

#include "platform/Paths.h"

#include <string>
#include <vector>

namespace cli {

// The window program's file: beside this program's own file, in the build
// tree as in an installed copy (<prefix>/lib/kestrune/ on Linux, the
// program's folder on Windows). Empty when this program's own file cannot be
// found.
platform::NativePath WindowProgramPath();

// Hands the run over to the window program with the same words (this
// program's name first): on Linux this process becomes the window, with the
// same environment, and returns only when it could not be started; on
// Windows the window starts as a program of its own and this one returns
// success at once, so that the console is free again. On failure it says why
// on stderr; the exit status.
int OpenWindow(const std::vector<std::string> &words);

} // namespace cli
