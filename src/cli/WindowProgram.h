#pragma once
// Opening the window from the command line: the window program beside the command line's own file.

#include "platform/Paths.h"

namespace cli {

// The window program's file: beside this program's own file, in the build
// tree as in an installed copy (<prefix>/lib/kestrune/). Empty when this
// program's own file cannot be found.
platform::NativePath WindowProgramPath();

// Replaces this process by the window program, with the same arguments
// (argv[0] included) and environment. Returns only when it could not be
// started, after saying why on stderr: the exit status.
int OpenWindow(char *const argv[]);

} // namespace cli
