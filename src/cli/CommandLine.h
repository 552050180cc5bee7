#pragma once
// The command line: which arguments it takes, and its run over the folders given.

#include "platform/Paths.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

// What the command line is asked to do.
enum class Action { Window, List, Delete, Wipe, Trash, Help, Version };

struct Options {
    Action action = Action::Window;
    std::vector<platform::NativePath> folders;
    bool nullEnded = false;     // -0: records end with NUL
    bool json = false;          // --json: one JSON object a line
    bool oneFilesystem = false; // -x: stay on each folder's filesystem
    bool quiet = false;         // -q: nothing but errors
};

// The options, or the message that says what is wrong with the arguments.
struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};

// Exit statuses, as grep has them.
inline constexpr int kExitSuccess = 0;      // found something; every file removed
inline constexpr int kExitNoneOrFailed = 1; // found nothing; a file could not be removed
inline constexpr int kExitTrouble = 2;      // bad usage, or a folder that cannot be read
inline constexpr int kExitInterrupted = 130;

// Reads the arguments after the program name. The options of Qt's own that
// the window takes (-platform NAME, -style NAME, ...) are passed over, so
// that they still reach the window.
ParsedArguments ParseArguments(const std::vector<std::string> &arguments);

// True when the arguments are for the command line: an action, an option of
// its own, or anything it must answer with a usage message. False for the
// window with at most one folder.
bool WantsCommandLine(const std::vector<std::string> &arguments);

// The folder the window is to scan at once (kestrune FOLDER), if one is given.
std::optional<platform::NativePath> WindowFolder(const std::vector<std::string> &arguments);

// The synopsis and options, as --help prints them.
const char *HelpText();

// Runs the command line over the arguments and returns the exit status.
// Needs no display.
int RunCommandLine(const std::vector<std::string> &arguments);

// Runs one parsed request; the exit status.
int Run(const Options &options);

} // namespace cli
