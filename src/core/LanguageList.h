#pragma once
// The language files a folder offers, and a language's name from its file name.

#include "platform/Paths.h"

#include <vector>

namespace core {

// A language's name: the file name of the path without its folder and without
// its last extension ("Langs/English.ini" gives "English", "Langs/.ini" the
// empty name). Bytes in, bytes out, so that any file name round-trips.
platform::NativePath FileBaseName(const platform::NativePath &path);

// One language a folder offers. The file name is kept, bytes as found, beside
// the name shown: the file read is the file listed, whatever the case of its
// extension ("SHOUT.INI") and whether or not its name is valid UTF-8.
struct LanguageFile {
    platform::NativePath name;     // FileBaseName of the file name
    platform::NativePath fileName; // the file name inside the folder
};

// Every "*.ini" file in the folder (the extension matched without regard to
// case; links to files count as files, folders never), in the order the
// folder gives them. A folder that is missing or cannot be read offers none.
std::vector<LanguageFile> ListLanguageFiles(const platform::NativePath &folder);

} // namespace core
