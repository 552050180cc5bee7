#pragma once
// Opening folders by a path of any length, and reading identities from open descriptors.

#include "platform/FileIdentity.h"
#include "platform/posix/UniqueFd.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A folder opened for reading (and for acting on the entries in it), or the
// error number that kept it from opening.
struct OpenedFolder {
    UniqueFd fd;
    int error = 0;
    bool valid() const { return fd.valid(); }
};

// Stands for the working folder as the `base` of openFolderAt.
inline constexpr int kWorkingFolder = -100; // AT_FDCWD

// Opens the folder that `path` names, links followed, relative to the open
// folder `base` (an absolute path ignores it). A path longer than the system
// takes in one call is opened a few components at a time, so every folder the
// filesystem can hold is reachable, however deep.
OpenedFolder openFolderAt(int base, std::string_view path);

// The identity of what the descriptor holds open, birth time included where
// the filesystem keeps one; nothing when it cannot be read.
std::optional<FileIdentity> identityOf(int fd);

// The identity of the entry `name` in the open folder itself (a link's own,
// not its target's), birth time included where the filesystem keeps one;
// nothing when it cannot be read.
std::optional<FileIdentity> identityAt(int folder, const std::string &name);

} // namespace platform
