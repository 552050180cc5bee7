// The program's words and the hand-over on Linux: argv as it came, and execv.

#include "platform/ProgramStart.h"

#include <unistd.h>

namespace platform {

std::vector<std::string> programArguments(int argc, char *argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}

SystemError handOverTo(const NativePath &program, const std::string &name, const std::vector<std::string> &arguments)
{
    std::vector<char *> argv{const_cast<char *>(name.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return SystemError::last();
}

} // namespace platform
