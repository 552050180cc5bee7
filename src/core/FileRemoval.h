#pragma once
// RemoveFile: the removal of one listed file, plainly or by the wipe.

#include "core/FileWipe.h"
#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

// The pass count the Delete command asks the wipe for, which gives four passes.
inline constexpr int kDeleteWipePasses = 3;

// Removes one file of the result list: clears its attributes, then wipes it
// when `permanently` is true, else deletes it plainly. True exactly when the
// file is gone afterwards: its folder no longer exists, or its name no longer
// holds it. The controls reach the wipe: a stop requested before or during it
// is heard there.
//
// A listed file is acted on only in the folder the scan listed it in and only
// while its name holds the file the scan saw; otherwise nothing is touched and
// the result is false. A plain path is taken as what it names now. A file that
// is not removed keeps its permissions and DOS bits.
bool RemoveFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls);
bool RemoveFile(const platform::NativePath &path, bool permanently, const DeleteControls &controls);

// How the removal of one file ended: whether it is gone, and when it is not,
// the system's reason, or none when the path no longer leads to the file that
// was listed, or the wipe left it under a temporary name.
struct RemovalResult {
    bool gone = false;
    platform::SystemError error;
};

// RemoveFile with the reason of a failure, for callers that report it.
RemovalResult RemoveListedFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls);
