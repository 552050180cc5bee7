// Opening the window from the command line: the window program found beside this one and handed the run.
#include "cli/WindowProgram.h"

#include "BuildConfig.h"
#include "cli/CommandLine.h"
#include "platform/ProgramStart.h"
#include "platform/StandardStreams.h"
#include "platform/SystemError.h"

#include <string>

namespace cli {
namespace {

void say(const std::string &line)
{
    static_cast<void>(platform::writeText(platform::StandardStream::Error, line));
}

#if defined(_WIN32)
constexpr const char *kOwnFileCall = "GetModuleFileNameW";
#else
constexpr const char *kOwnFileCall = "/proc/self/exe";
#endif

// What to do when the window program is not there.
std::string missingWindowAdvice(const platform::NativePath &window)
{
#if defined(_WIN32)
    return "kestrune: the window program " + window +
           " is missing; install Kestrune again, or use --list, --delete, --wipe or --trash (see kestrune --help)\n";
#else
    static_cast<void>(window);
    return std::string("kestrune: the window is not installed; install the package ") + buildconfig::kWindowPackage +
           ", or use --list, --delete, --wipe or --trash (see kestrune --help)\n";
#endif
}

} // namespace

platform::NativePath WindowProgramPath()
{
    const platform::NativePath own = platform::executablePath();
    if (own.empty())
        return {};
    return platform::folderPart(own) + buildconfig::kWindowProgram;
}

int OpenWindow(const std::vector<std::string> &words)
{
    const platform::NativePath window = WindowProgramPath();
    if (window.empty()) {
        say(std::string("kestrune: cannot open the window: the program's own file cannot be found (") + kOwnFileCall +
            ")\n");
        return kExitTrouble;
    }
    // The same name: the window names itself by it (its X11 window class
    // among others), as when it was the one program.
    const std::string name = words.empty() ? std::string("kestrune") : words.front();
    const std::vector<std::string> arguments(words.empty() ? words.end() : words.begin() + 1, words.end());
    const platform::SystemError error = platform::handOverTo(window, name, arguments);
    if (!error)
        return kExitSuccess;
    if (error.notFound())
        say(missingWindowAdvice(window));
    else
        say("kestrune: cannot start the window " + window + ": " + platform::errorText(error) + "\n");
    return kExitTrouble;
}

} // namespace cli
