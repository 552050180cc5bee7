#pragma once

#include "platform/Paths.h"

#include <QString>

// The version text of a program file: the four numbers of its version joined
// by "." ("1.2.0.0"), or one space, " ", when the file carries no readable
// version.
QString GetFileVersionStr(const platform::NativePath &sFileName);

// The version text of the running program, the one it was built with: read
// from the note loaded into its memory, so that it stays right after the
// program file was deleted or replaced by an upgrade while the program runs.
// A program built without the note (the test programs) gives the version of
// the file at platform::executablePath() instead.
QString RunningProgramVersion();

// Hands a URL (or a local path) to the desktop to open. Failures are silent:
// with no browser or no handler nothing happens and nothing is reported.
void ShellOpen(const QString &sTarget);
