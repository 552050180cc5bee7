// The wipe of the file a path names now, reached and held as the Delete command reaches a listed file.
#pragma once

#include "core/FileWipe.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

namespace testsupport {

// Reaches the file that `path` names now (a listing without identities takes
// whatever is there) and wipes the held file as the Delete command does:
// true when the wipe's last delete removed it. Nothing is reached, and the
// result is false, when the path names no file.
inline bool wipeAt(const platform::NativePath &path, int requested, const core::DeleteControls &controls)
{
    platform::ReachedFile reached = platform::reachListedFile(platform::ListedFile{path, {}, {}, 0});
    if (reached.state != platform::ListedFileState::Reached)
        return false;
    return core::WipeFile(reached.file, requested, controls).deleted;
}

} // namespace testsupport
