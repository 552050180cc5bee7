// RemoveFile: reaching a listed file in its folder and removing it there.

#include "core/FileRemoval.h"

#include "platform/FileOps.h"

bool RemoveFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls)
{
    return RemoveListedFile(listed, permanently, controls).gone;
}

RemovalResult RemoveListedFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls)
{
    platform::ReachedFile reached = platform::reachListedFile(listed);
    if (reached.state != platform::ListedFileState::Reached)
        return {reached.state == platform::ListedFileState::Gone, reached.error};
    const platform::FileInFolder &target = reached.target;
    const platform::NativeHandle folder = target.folder.get();

    // A file that stays gets its permissions and DOS bits back.
    const platform::ClearedAttributes cleared = platform::clearAttributesAt(folder, target.name, target.file);
    platform::SystemError error;
    if (permanently) {
        platform::SystemError::clearLast();
        const WipeOutcome outcome = WipeFileIn(folder, target.name, target.file, kDeleteWipePasses, controls);
        if (!outcome.deleted)
            error = platform::SystemError::last();
        if (outcome.setAside)
            return {false, {}}; // still on disk, under a temporary name
    } else if (!platform::deleteFileAt(folder, target.name, target.file)) {
        error = platform::SystemError::last();
    }
    if (platform::fileGoneAt(folder, target.name, target.file))
        return {true, {}};
    return {false, error};
}

bool RemoveFile(const platform::NativePath &path, bool permanently, const DeleteControls &controls)
{
    return RemoveFile(platform::ListedFile{path, {}, {}}, permanently, controls);
}
