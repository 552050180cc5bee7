// Reaching a listed file in its folder, over either backend's calls.

#include "platform/FileOps.h"
#include "platform/FolderHandle.h"

#include <utility>

namespace platform {

ReachedFile reachListedFile(const ListedFile &listed)
{
    ReachedFile reached;
    const NativePath folderPath = folderPart(listed.path);
    const NativePath name = listed.path.substr(folderPath.size());
    if (name.empty())
        return reached; // the path names a folder, never a listed file
    OpenedFolder folder = openFolderAt(kWorkingFolder, folderPath.empty() ? NativePath(".") : folderPath);
    if (!folder.valid()) {
        // A folder that is no longer there (or is no folder now) holds no file.
        if (folder.error.notFound())
            reached.state = ListedFileState::Gone;
        reached.error = folder.error;
        return reached;
    }
    if (listed.folder.known() && identityOf(folder.handle.get()) != listed.folder)
        return reached; // another folder under the old name: not the listed file's
    SystemError error;
    HeldFile file = HeldFile::open(std::move(folder.handle), name, error);
    if (!file.isHeld()) {
        if (error.notFound())
            reached.state = ListedFileState::Gone;
        reached.error = error;
        return reached;
    }
    if (file.isFolder()) {
        reached.state = ListedFileState::Gone; // a folder under the name is never the listed file
        return reached;
    }
    if (listed.file.known() && !isListedFile(listed, file.identity(), file.changed()))
        return reached; // another file under the name now
    reached.state = ListedFileState::Reached;
    reached.file = std::move(file);
    return reached;
}

} // namespace platform
