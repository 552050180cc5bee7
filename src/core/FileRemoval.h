#pragma once
// RemoveFile: the removal of one listed file, plainly or by the wipe.

#include "core/FileWipe.h"
#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

namespace core {

// The requested pass count the Delete command gives the wipe. The wipe runs
// passes 0 to the request: four passes (0x00, 0xFF, 0x00, 0xFF).
inline constexpr int kDeleteRequestedPassCount = 3;

// Removes one file of the result list: clears its attributes, then wipes it
// when `permanently` is true, else deletes it plainly. True exactly when,
// afterwards, the path no longer names a file (pathNamesFile): while it names
// one, whichever file that is, the result is false. The controls reach the
// wipe: a stop requested before or during it is heard there.
//
// The file is acted on only in the folder the scan listed it in and only
// while its name holds the file the scan saw (a listing without identities
// takes what the path names now); otherwise nothing is touched. A file that
// is not removed keeps its permissions and DOS bits.
bool RemoveFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls);

// How the removal of one file ended.
struct RemovalResult {
    bool gone = false;      // the path names no file any more: what RemoveFile returns
    bool removed = false;   // the listed file itself was removed here
    bool untouched = false; // a stop came first: the file was left as it was
    bool setAside = false;  // the wipe left it under a temporary name: another file took its name
    // Why it was not removed, where the system said; none when the path led
    // to another file or folder than the listed one, or nothing was tried.
    platform::SystemError error;
};

// RemoveFile with the reason of a failure, for callers that report it.
RemovalResult RemoveListedFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls);

} // namespace core
