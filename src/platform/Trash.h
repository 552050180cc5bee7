#pragma once
// Moving a listed file to the trash: the freedesktop.org trash on Linux, the Recycle Bin on Windows.

#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

namespace platform {

// How a move to the trash ended: whether the file is in the trash, and when it
// is not, the system's reason, or none when the path no longer leads to the
// file that was listed. `gone` is also true when the file had
// already disappeared before it could be moved. `noTrash`: the file stays
// because no trash serves its filesystem or drive. `noSecondName` (Windows):
// it stays because its volume cannot give it the second name that keeps it
// should the shell delete it outright (FAT, exFAT). `setAside`: it stays, but
// under a temporary name in its folder, as another file took its name.
struct TrashResult {
    bool trashed = false;
    bool gone = false;
    bool noTrash = false;
    bool noSecondName = false;
    bool setAside = false;
    SystemError error;
};

// Moves the listed file into the trash, never deleting it instead. As the
// Delete command does, it acts only on the listed file in the folder the scan
// listed it in, and only while the name holds that file.
//
// On Linux: into a trash on its own filesystem: the home trash
// ($XDG_DATA_HOME/Trash, ~/.local/share/Trash when the variable is unset) when
// the file lies on the same filesystem, else the trash at the top of the
// file's filesystem: $topdir/.Trash/$uid when $topdir/.Trash is a folder with
// the sticky bit (not a link) and $uid in it belongs to the user and may be
// written by no one else, otherwise $topdir/.Trash-$uid, which must be the
// user's own in the same way. The file's
// .trashinfo (its original path, percent-encoded, and the deletion date) is
// written first, under a name no other file takes (O_EXCL), and then the file
// is moved beside it without replacing anything; the .trashinfo is removed
// again when the move fails. Files are never copied: a file whose filesystem
// offers no usable trash stays where it is (noTrash, EXDEV).
//
// On Windows: into the Recycle Bin by the shell's own file operation, as
// Explorer's Delete does (SHFileOperationW, FO_DELETE with FOF_ALLOWUNDO and
// no user interface). A drive without a Recycle Bin (a network, removable,
// optical or RAM drive) is known before and the file stays (noTrash). Where
// the shell would delete a file outright rather than recycle it (the bin
// turned off or too small for the file, and under Wine a folder that its
// trash cannot serve), it does so silently; so the file is given a second
// name (a hard link) in its folder first, and when the shell has deleted it
// in place of recycling it, the second name is put back under the first
// (noTrash). A file on a volume that keeps no second names (FAT, exFAT) is
// therefore not recycled (noSecondName).
TrashResult moveListedFileToTrash(const ListedFile &listed);

#if !defined(_WIN32)
// The percent-encoding that desktops expect in a .trashinfo's
// Path: every byte but letters, digits, '-', '_', '.', '~' and '/' as %XX.
std::string percentEncodedPath(std::string_view path);
#endif

} // namespace platform
