// Kestrune's command line: lists and removes the thumbs.db files without a
// display, and opens the window (a program of its own) when no action is given.

#include "cli/CommandLine.h"
#include "cli/WindowProgram.h"
#include "platform/ProgramStart.h"

#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    const std::vector<std::string> words = platform::programArguments(argc, argv);
    const std::vector<std::string> arguments(words.empty() ? words.end() : words.begin() + 1, words.end());
    if (cli::WantsCommandLine(arguments))
        return cli::RunCommandLine(arguments);
    return cli::OpenWindow(words);
}
