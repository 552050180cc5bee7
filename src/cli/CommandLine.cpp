// Reading the command line's arguments, and its help text.

#include "cli/CommandLine.h"

#include <array>
#include <string>
#include <string_view>

namespace cli {
namespace {

// Qt's own options that the window understands, and whether each takes a value.
struct ToolkitOption {
    std::string_view name;
    bool takesValue;
};
// Names are stored with a single dash, the form toolkitOption reduces an argument to. The value
// flag must be right: a wrong one would make withoutToolkitOptions swallow a folder, or leave the
// value behind to be read as one.
constexpr std::array kToolkitOptions{
    ToolkitOption{"-platform", true},        ToolkitOption{"-platformpluginpath", true},
    ToolkitOption{"-platformtheme", true},   ToolkitOption{"-plugin", true},
    ToolkitOption{"-style", true},           ToolkitOption{"-stylesheet", true},
    ToolkitOption{"-qwindowgeometry", true}, ToolkitOption{"-qwindowtitle", true},
    ToolkitOption{"-qwindowicon", true},     ToolkitOption{"-session", true},
    ToolkitOption{"-display", true},         ToolkitOption{"-reverse", false},
};

// Returns the table's entry, or null for an argument that is not Qt's. Only one dash is taken off,
// so both "--style" and "-style" match the entry "-style". The pointer stays good, since the table
// lives as long as the program.
const ToolkitOption *toolkitOption(std::string_view argument)
{
    // Qt takes its options with one dash or two.
    if (argument.starts_with("--"))
        argument.remove_prefix(1);
    for (const ToolkitOption &option : kToolkitOptions) {
        if (argument == option.name)
            return &option;
    }
    return nullptr;
}

// Action::Window doubles as "no action chosen yet". Giving the same action twice passes, while
// "--list --wipe" fails at the second and leaves List in place.
bool setAction(Options &options, Action action, std::string &error)
{
    if (options.action != Action::Window && options.action != action) {
        error = "only one of --list, --delete, --wipe and --trash may be given";
        return false;
    }
    options.action = action;
    return true;
}

// Takes the name without its two dashes and compares it whole, so abbreviations and "--list=x" are
// unknown options. False means that error holds the message.
bool takeLongOption(std::string_view name, Options &options, std::string &error)
{
    if (name == "list")
        return setAction(options, Action::List, error);
    if (name == "delete")
        return setAction(options, Action::Delete, error);
    if (name == "wipe")
        return setAction(options, Action::Wipe, error);
    if (name == "trash")
        return setAction(options, Action::Trash, error);
    if (name == "null")
        options.nullEnded = true;
    else if (name == "json")
        options.json = true;
    else if (name == "one-file-system")
        options.oneFilesystem = true;
    else if (name == "quiet")
        options.quiet = true;
    else {
        // The dashes that the caller cut off are put back, so that the message shows the argument
        // as it was typed.
        error = "unknown option '--" + std::string(name) + "'";
        return false;
    }
    return true;
}

// Letters may be joined: "-0xq" sets three options. In "-xz" the x is already set when z fails,
// which does no harm because ParseArguments then returns no options at all. The letters 0, x and q
// set the same fields as --null, --one-file-system and --quiet.
bool takeShortOptions(std::string_view letters, Options &options, std::string &error)
{
    for (const char letter : letters) {
        switch (letter) {
        case '0':
            options.nullEnded = true;
            break;
        case 'x':
            options.oneFilesystem = true;
            break;
        case 'q':
            options.quiet = true;
            break;
        default:
            error = "unknown option '-" + std::string(1, letter) + "'";
            return false;
        }
    }
    return true;
}

// The arguments with Qt's options (and their values) left out.
std::vector<std::string> withoutToolkitOptions(const std::vector<std::string> &arguments)
{
    std::vector<std::string> kept;
    bool operandsOnly = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (!operandsOnly) {
            // The "--" itself is kept, because ParseArguments needs to see it too; from there on
            // even "-style" is a folder's name and stays.
            if (argument == "--")
                operandsOnly = true;
            else if (const ToolkitOption *option = toolkitOption(argument)) {
                // Steps over the value as well: of "-style fusion /tmp" only "/tmp" is kept. The
                // value is skipped whatever it looks like, and when it is missing at the end the
                // loop simply ends.
                i += option->takesValue ? 1 : 0;
                continue;
            }
        }
        kept.push_back(argument);
    }
    return kept;
}

} // namespace

ParsedArguments ParseArguments(const std::vector<std::string> &arguments)
{
    ParsedArguments parsed;
    Options options;
    bool help = false;
    bool version = false;
    bool operandsOnly = false;
    for (const std::string &argument : withoutToolkitOptions(arguments)) {
        const std::string_view text = argument;
        // A lone "-" is taken as a folder's name, and so is an empty argument. This test comes
        // first, so that nothing after "--" is read as an option.
        if (operandsOnly || text == "-" || !text.starts_with('-')) {
            options.folders.push_back(argument);
        } else if (text == "--") {
            operandsOnly = true;
        } else if (text == "--help") {
            help = true;
        } else if (text == "--version") {
            version = true;
        } else if (text.starts_with("--")) {
            // On failure the error is set and options stays empty, which is how callers tell a
            // refusal. Parsing stops at the first bad argument, so an unknown option is reported
            // even when --help came before it.
            if (!takeLongOption(text.substr(2), options, parsed.error))
                return parsed;
        } else if (!takeShortOptions(text.substr(1), options, parsed.error)) {
            return parsed;
        }
    }
    // Help wins over version, and both replace an action given beside them. Being first in this
    // chain, they also skip the checks below: "--list --help" needs no folder.
    if (help || version) {
        options.action = help ? Action::Help : Action::Version;
    } else if (options.action == Action::Window) {
        // These options shape the output or the walk of an action, so without one they are refused
        // instead of being silently ignored.
        if (options.nullEnded || options.json || options.oneFilesystem || options.quiet) {
            parsed.error = "-0, --json, -x and -q need one of --list, --delete, --wipe and --trash";
            return parsed;
        }
        if (options.folders.size() > 1) {
            parsed.error = "the window takes one folder; to work on several, use --list, --delete, --wipe or --trash";
            return parsed;
        }
    } else if (options.folders.empty()) {
        parsed.error = "no folder given";
        return parsed;
    } else if (options.json && options.nullEnded) {
        parsed.error = "--json and -0 cannot be given together";
        return parsed;
    }
    // Reached only when every check has passed, so a result holds either options or an error
    // message, not both.
    parsed.options = std::move(options);
    return parsed;
}

// A refused command line counts as one for the command line, since RunCommandLine is what prints
// the message: "--list" without a folder gives true, "-style fusion /tmp" gives false.
bool WantsCommandLine(const std::vector<std::string> &arguments)
{
    const ParsedArguments parsed = ParseArguments(arguments);
    return !parsed.options || parsed.options->action != Action::Window;
}

std::optional<platform::NativePath> WindowFolder(const std::vector<std::string> &arguments)
{
    const ParsedArguments parsed = ParseArguments(arguments);
    // The order matters: options may be read only once it is known to be set. For the window
    // ParseArguments lets through one folder at most, so the front one is the only one.
    if (!parsed.options || parsed.options->action != Action::Window || parsed.options->folders.empty())
        return std::nullopt;
    return parsed.options->folders.front();
}

const char *HelpText()
{
#if defined(_WIN32)
    constexpr const char *kTrash = "move them to the Recycle Bin";
    constexpr const char *kOtherFilesystems = "do not enter folders on drives or volumes other\n"
                                              "                           than FOLDER's";
    constexpr const char *kMore = "";
#else
    constexpr const char *kTrash = "move them to the desktop's trash";
    constexpr const char *kOtherFilesystems = "do not enter folders on filesystems other than\n"
                                              "                           FOLDER's";
    constexpr const char *kMore = "\nThe manual page kestrune(1) tells more.\n";
#endif
    static const std::string text = std::string(R"(Usage: kestrune [FOLDER]
       kestrune ACTION [OPTION]... FOLDER...
Find the thumbs.db files that Windows Explorer leaves in folders, and remove
them.

Without an action the window opens; given a FOLDER, it scans that folder at
once. An action works without a display, on every FOLDER in turn:
      --list               print each thumbs.db found, one path a line
      --delete             remove them plainly; one line a file: its path and
                           the outcome
      --wipe               remove them by the wipe: rename, overwrite in four
                           passes, rename again, delete
      --trash              )") + kTrash +
                                    R"(

Options:
  -0, --null               end each record with NUL instead of a newline
      --json               one JSON object a line: path, size in bytes, outcome
  -x, --one-file-system    )" + kOtherFilesystems +
                                    R"(
  -q, --quiet              print nothing but the errors that stop a run
      --help               show this help and exit
      --version            show the version and exit

The files found are those the window lists: any thumbs.db, in any letter case,
below FOLDER; hidden and system folders are not entered, links to folders are,
and no folder is entered twice. A folder below FOLDER that cannot be read is
named on standard error with the reason (not with -q), and the walk goes on.

Exit status:
  --list: 0 when a file was found, 1 when none was;
  --delete, --wipe, --trash: 0 when every file found is gone, 1 when any stayed;
  2 on bad usage, a folder that could not be read (also when files were
  found), or output that could not be written; 130 when interrupted.
)" + kMore;
    return text.c_str();
}

} // namespace cli
