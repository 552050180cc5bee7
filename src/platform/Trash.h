#pragma once
// Moving a listed file to the desktop's trash, in the freedesktop.org trash layout that desktops share.

#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

namespace platform {

// How a move to the trash ended: whether the file is in the trash, and when it
// is not, the system's reason, or none when the path no longer leads to the
// file that was listed. `gone` is also true when the file had
// already disappeared before it could be moved.
struct TrashResult {
    bool trashed = false;
    bool gone = false;
    SystemError error;
};

// Moves the listed file into a trash on its own filesystem: the home trash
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
// offers no usable trash stays where it is (EXDEV).
//
// As the Delete command does, it acts only on the listed file in the folder
// the scan listed it in, and only while the name holds that file.
TrashResult moveListedFileToTrash(const ListedFile &listed);

// The percent-encoding that desktops expect in a .trashinfo's
// Path: every byte but letters, digits, '-', '_', '.', '~' and '/' as %XX.
std::string percentEncodedPath(std::string_view path);

} // namespace platform
