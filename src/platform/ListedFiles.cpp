// Reaching a listed file in its folder, and the no-replace move within one folder, over either backend's calls.

#include "platform/FileOps.h"
#include "platform/FolderHandle.h"

#include <utility>

namespace platform {
namespace {

// Splits a path at its last separator: the folder part ("." when it has
// none) and the last name.
std::pair<NativePath, NativePath> folderAndName(const NativePath &path)
{
    const NativePath folder = folderPart(path);
    return {folder.empty() ? NativePath(".") : folder, path.substr(folder.size())};
}

} // namespace

ReachedFile reachListedFile(const ListedFile &listed)
{
    ReachedFile reached;
    const auto [folderPath, name] = folderAndName(listed.path);
    if (name.empty())
        return reached; // the path names a folder, never a listed file
    OpenedFolder folder = openFolderAt(kWorkingFolder, folderPath);
    if (!folder.valid()) {
        // A folder that is no longer there (or is no folder now) holds no file.
        if (folder.error.notFound())
            reached.state = ListedFileState::Gone;
        reached.error = folder.error;
        return reached;
    }
    if (listed.folder.known() && identityOf(folder.handle.get()) != listed.folder)
        return reached; // another folder under the old name: not the listed file's
    FileIdentity file = listed.file;
    if (!file.known()) {
        const EntryLook look = lookAt(folder.handle.get(), name);
        if (look.error.notFound() || (look.found() && look.isFolder))
            reached.state = ListedFileState::Gone;
        if (!look.found() || look.isFolder) {
            reached.error = look.error;
            return reached;
        }
        file = look.identity;
    }
    reached.state = ListedFileState::Reached;
    reached.target = {std::move(folder.handle), name, file};
    return reached;
}

SystemError moveNoReplaceAt(NativeHandle folder, const NativePath &from, const NativePath &to)
{
    return moveNoReplaceBetween(folder, from, folder, to);
}

} // namespace platform
