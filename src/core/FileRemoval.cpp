// RemoveFile: reaching a listed file in its folder and removing it there.

#include "core/FileRemoval.h"

#include "platform/FileOps.h"

bool RemoveFile(const platform::ListedFile &listed, bool permanently, const DeleteControls &controls)
{
    platform::ReachedFile reached = platform::reachListedFile(listed);
    if (reached.state != platform::ListedFileState::Reached)
        return reached.state == platform::ListedFileState::Gone;
    const platform::FileInFolder &target = reached.target;
    const platform::NativeHandle folder = target.folder.get();

    // A file that stays gets its permissions and DOS bits back.
    const platform::ClearedAttributes cleared = platform::clearAttributesAt(folder, target.name, target.file);
    if (permanently) {
        if (WipeFileIn(folder, target.name, target.file, kDeleteWipePasses, controls).setAside)
            return false; // still on disk, under a temporary name
    } else {
        platform::deleteFileAt(folder, target.name, target.file);
    }
    return platform::fileGoneAt(folder, target.name, target.file);
}

bool RemoveFile(const platform::NativePath &path, bool permanently, const DeleteControls &controls)
{
    return RemoveFile(platform::ListedFile{path, {}, {}}, permanently, controls);
}
