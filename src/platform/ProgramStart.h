#pragma once
// The words the program was started with, and handing the run over to another program.

#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <string>
#include <vector>

namespace platform {

// The program's command line, its own name first: on Linux the bytes of
// argv; on Windows the UTF-16 command line (GetCommandLineW) split as the C
// runtime splits it (CommandLineToArgvW), each word in UTF-8, so that a name
// in any script reaches the program whatever the code page; a word that ends
// in a quote, which no Windows name holds, had a backslash before its closing
// quote ("C:\Photos\"), and ends in that backslash.
std::vector<std::string> programArguments(int argc, char *argv[]);

// Hands the run over to the program file `program`, which is told `name` as
// its own name (argv[0]) and the `arguments` after it. On Linux this process
// becomes that program (execv, the same environment) and the call returns
// only when it could not, with the reason. On Windows the program starts as a
// process of its own (a window program, which the shell does not wait for)
// and the call returns no error once it has started; this process is then
// to end.
SystemError handOverTo(const NativePath &program, const std::string &name, const std::vector<std::string> &arguments);

} // namespace platform
