// Opening the window from the command line: the window program found beside this one and started in its place.
#include "cli/WindowProgram.h"

#include "BuildConfig.h"
#include "cli/CommandLine.h"
#include "platform/SystemError.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace cli {
namespace {

void say(const std::string &line)
{
    static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
}

} // namespace

platform::NativePath WindowProgramPath()
{
    const platform::NativePath own = platform::executablePath();
    if (own.empty())
        return {};
    return platform::folderPart(own) + buildconfig::kWindowProgram;
}

int OpenWindow(char *const argv[])
{
    const platform::NativePath window = WindowProgramPath();
    if (window.empty()) {
        say("kestrune: cannot open the window: the program's own file cannot be found (/proc/self/exe)\n");
        return kExitTrouble;
    }
    // The same argv[0]: the window names itself by it (its X11 window class
    // among others), as when it was the one program.
    ::execv(window.c_str(), argv);
    const platform::SystemError error = platform::SystemError::last();
    if (error.notFound()) {
        say(std::string("kestrune: the window is not installed; install the package ") + buildconfig::kWindowPackage +
            ", or use --list, --delete, --wipe or --trash (see kestrune --help)\n");
    } else {
        say("kestrune: cannot start the window " + window + ": " + platform::errorText(error) + "\n");
    }
    return kExitTrouble;
}

} // namespace cli
