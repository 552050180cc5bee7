#pragma once
// Opening folders by a path of any length, and reading identities from open handles.

#include "platform/FileIdentity.h"
#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A folder opened for reading (and for acting on the entries in it), or the
// system's reason that kept it from opening.
struct OpenedFolder {
    UniqueHandle handle;
    SystemError error;
    bool valid() const { return handle.valid(); }
};

// Stands for the working folder as the `base` of openFolderAt (AT_FDCWD on
// Linux; on Windows a value no handle takes).
inline constexpr NativeHandle kWorkingFolder = -100;

// Opens the folder that `path` names, links followed, relative to the open
// folder `base` (an absolute path ignores it). A path longer than the system
// takes in one call is opened a few components at a time, so every folder the
// filesystem can hold is reachable, however deep.
OpenedFolder openFolderAt(NativeHandle base, std::string_view path);

// The identity of what the handle holds open, birth time included where
// the filesystem keeps one; nothing when it cannot be read.
std::optional<FileIdentity> identityOf(NativeHandle handle);

// The identity of the entry `name` in the open folder itself (a link's own,
// not its target's), birth time included where the filesystem keeps one;
// nothing when it cannot be read.
std::optional<FileIdentity> identityAt(NativeHandle folder, const std::string &name);

} // namespace platform
