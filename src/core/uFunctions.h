#pragma once
// The version text of a program file and of the running program.

#include "platform/Paths.h"

#include <string>

namespace core {

// The version text of a program file: the four numbers of its version joined
// by "." ("1.2.0.0"), or one space, " ", when the file carries no readable
// version.
std::string GetFileVersionStr(const platform::NativePath &sFileName);

// The version text of the running program, the one it was built with: read
// from the note loaded into its memory, so that it stays right after the
// program file was deleted or replaced by an upgrade while the program runs.
// A program built without the note (the test programs) gives the version of
// the file at platform::executablePath() instead.
std::string RunningProgramVersion();

} // namespace core
