#pragma once
// The folder walk of a scan: which folders are entered, in which order, and which files match.

#include "platform/FileIdentity.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// File-name pattern match with '*' and '?', ignoring ASCII case, as the
// Windows file search compares names.
bool MatchesMask(std::string_view name, std::string_view mask);

// True for an entry that the walk goes into: a folder (or a link to one) that
// is neither hidden nor system, other than "." and "..".
bool IsWalkedSubFolder(const platform::FolderEntry &entry);

// A file the walk found: its path, its size, and the identities of the file
// (the entry itself, a link's own) and of the folder that listed it.
struct FoundFile {
    platform::ListedFile listed;
    std::uint64_t size = 0;
};

// What a walk asks of its caller. `pumpEvents` runs before every directory
// entry the walk handles and while it waits for the disk; `stopRequested` is
// asked before each folder is read and after every pump: a true answer ends
// the pass over the folder in hand, and the folders above it end theirs at
// their next test, as nested searches would; `betweenEntries` runs before each
// entry once the stop test has passed; `onFile` receives each matching file,
// in walk order; `onFolder` runs for each folder whose listing the walk
// takes in. With `stayOnFilesystem`, folders on another filesystem than the
// walked folder's are not entered (as find's -xdev).
struct WalkHooks {
    std::function<void()> pumpEvents = [] {};
    std::function<bool()> stopRequested = [] { return false; };
    std::function<void()> betweenEntries = [] {};
    std::function<void(const FoundFile &)> onFile = [](const FoundFile &) {};
    std::function<void()> onFolder = [] {};
    bool stayOnFilesystem = false;
};

// Walks a folder tree depth first and reports every file whose name matches
// the mask: a folder's own matches before those of its sub-folders, which are
// walked in the order the folder lists them. Hidden and system folders are
// not entered, nor folders on pseudo-filesystems, and no folder is entered
// twice; a folder that cannot be read contributes nothing. With `recurse`
// false only the folder itself is searched.
//
// Neither the walk's stack nor its open descriptors grow with the depth of the
// tree, so a tree of any depth the filesystem holds is walked in full. The
// folders are read ahead on a thread of their own (one core reads the disk
// while the other handles the matches and the caller's events), which goes
// away soon after the walk ends, early or not, without being waited for.
void WalkFolders(const platform::NativePath &folder, const std::string &mask, bool recurse, const WalkHooks &hooks);
