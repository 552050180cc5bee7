// RemoveFile: reaching a listed file in its folder and removing it there.

#include "core/FileRemoval.h"

#include "platform/FileOps.h"

namespace core {

bool RemoveFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls)
{
    return RemoveListedFile(listed, permanently, controls).gone;
}

RemovalResult RemoveListedFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls)
{
    RemovalResult result;
    platform::ReachedFile reached = platform::reachListedFile(listed);
    if (reached.state == platform::ListedFileState::Reached) {
        platform::HeldFile &file = reached.file;
        // A file that stays gets its permissions and DOS bits back.
        const platform::ClearedAttributes cleared = file.clearAttributes();
        if (permanently) {
            const WipeOutcome outcome = WipeFile(file, kDeleteRequestedPassCount, controls);
            result.removed = outcome.deleted;
            result.untouched = outcome.untouched;
            result.setAside = outcome.setAside;
            result.error = outcome.error;
        } else {
            const platform::StepResult deleted = file.remove();
            result.removed = deleted.done;
            result.error = deleted.error;
        }
    } else {
        result.error = reached.error;
    }
    result.gone = !platform::pathNamesFile(listed.path);
    return result;
}

} // namespace core
