#pragma once

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

// Removes one file of the result list: clears its attributes, then wipes it
// when "Permanently delete files" is checked at this moment, else deletes it
// plainly. True exactly when the file is gone afterwards: its folder no longer
// exists, or its name no longer holds it.
//
// A listed file is acted on only in the folder the scan listed it in and only
// while its name holds the file the scan saw; otherwise nothing is touched and
// the result is false. A plain path is taken as what it names now. A file that
// is not removed keeps its permissions and DOS bits.
bool RemoveFile(const platform::ListedFile &listed);
bool RemoveFile(const platform::NativePath &path);
