#pragma once

#include "platform/Paths.h"

// A language's name: the file name of the path without its folder and without
// its last extension ("Langs/English.ini" gives "English", "Langs/.ini" the
// empty name). Bytes in, bytes out, so that any file name round-trips.
platform::NativePath FileBaseName(const platform::NativePath &path);

// Appends the name of every "*.ini" file in the folder (the extension matched
// without regard to case; links to files count as files, folders never) to the
// main window's language list, in the order the folder gives them. Never
// removes entries; a folder that is missing or cannot be read adds nothing.
void ListLanguageFiles(const platform::NativePath &folder);
