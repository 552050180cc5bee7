#pragma once

#include "platform/FolderListing.h"
#include "platform/Paths.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// File-name pattern match with '*' and '?', ignoring ASCII case, as the
// Windows file search compares names.
bool MatchesMask(std::string_view name, std::string_view mask);

// True for an entry that the walk goes into: a folder (or a link to one) that
// is neither hidden nor system, other than "." and "..".
bool IsWalkedSubFolder(const platform::FolderEntry &entry);

// Reads the folders of a walk ahead of it, on a thread of its own, in the very
// order in which the walk asks for them: depth first, a folder's sub-folders
// in the order the folder lists them. It makes the same decisions the walk
// would make on its own — a folder that cannot be read, lies on a
// pseudo-filesystem or was entered already is passed over — so the walk only
// consumes. This lets one core read the disk while the other adds rows and
// keeps the window alive.
class FolderReadAhead {
public:
    FolderReadAhead(const platform::NativePath &root, std::string mask);
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead &) = delete;
    FolderReadAhead &operator=(const FolderReadAhead &) = delete;

    enum class Outcome { Entered, PassedOver, Abandoned };
    struct Next {
        Outcome outcome = Outcome::PassedOver;
        platform::FolderContents contents; // filled when Entered
    };

    // The next folder of the walk, which must be `base` (with its trailing
    // '/'). While the listing is not ready yet, `whileWaiting` runs every few
    // milliseconds; when it returns false the wait is abandoned.
    Next take(const platform::NativePath &base, const std::function<bool()> &whileWaiting);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// The scan's walk without the window: the same folders in the same order with
// the same decisions, reporting each matching file with its size.
void WalkTree(const platform::NativePath &folder, const std::string &mask,
              const std::function<void(const platform::NativePath &, std::uint64_t)> &onFile);
