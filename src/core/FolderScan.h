#pragma once
// The folder walk of a scan: which folders are entered, in which order, and which files match.

#include "platform/FileIdentity.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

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

// Folders read at once at most by default. A walk starts with one reader per
// core (at least two) and adds readers while reads are slow: slow media
// (network shares, USB sticks, a cold disk) answer many reads in flight nearly
// as fast as one, while a local disk with a warm cache gains nothing from more
// readers than cores (ReadAheadPolicy, core/FolderReadAhead.h).
inline constexpr std::size_t kDefaultFolderReaders = 32;

// What a walk asks of its caller. `pumpEvents` runs before every directory
// entry the walk handles and while it waits for the disk; `stopRequested` is
// asked before each folder is read and after every pump: a true answer ends
// the pass over the folder in hand, and the folders above it end theirs at
// their next test, as nested searches would; `betweenEntries` runs before each
// entry once the stop test has passed; `onFile` receives each matching file,
// in walk order; `onFolder` runs for each folder whose listing the walk
// takes in. `onUnreadableFolder` is told, in walk order, of each folder the
// walk would have entered whose open or read failed, with its path as the
// walk formed it (ending in the separator) and the system's reason; one
// whose read failed part-way is then walked with the entries read before the
// failure. Hidden and system folders, folders on pseudo-filesystems and
// folders entered already are passed over without a word, as they would be
// if they could be read. With `stayOnFilesystem`, folders on another
// filesystem than the walked folder's are not entered (as find's -xdev).
// Every hook but `beforeFolderRead` runs on the thread that called the walk.
//
// `beforeFolderRead` runs on a reading thread just before a folder is read,
// with the folder's name (empty for the top folder); a test makes folders
// slow with it. `readers` is how many folders may be read at once at most.
struct WalkHooks {
    std::function<void()> pumpEvents = [] {};
    // Runs on the walk's thread after each slice of waiting for a folder
    // still being read, just before `pumpEvents`: the pump's call comes late.
    std::function<void()> waitedForDisk = [] {};
    std::function<bool()> stopRequested = [] { return false; };
    std::function<void()> betweenEntries = [] {};
    std::function<void(const FoundFile &)> onFile = [](const FoundFile &) {};
    std::function<void()> onFolder = [] {};
    std::function<void(const platform::NativePath &folder, platform::SystemError reason)> onUnreadableFolder =
        [](const platform::NativePath &, platform::SystemError) {};
    bool stayOnFilesystem = false;
    std::function<void(const std::string &)> beforeFolderRead;
    std::size_t readers = kDefaultFolderReaders;
};

// Walks a folder tree depth first and reports every file whose name matches
// the mask: a folder's own matches before those of its sub-folders, which are
// walked in the order the folder lists them. Hidden and system folders are
// not entered, nor folders on pseudo-filesystems, and no folder is entered
// twice; a folder that cannot be read contributes no files, and is told to
// `onUnreadableFolder`. With `recurse` false only the folder itself is
// searched.
//
// Of each folder the walk keeps only the entries it acts on (the matching
// files and the sub-folders it may enter), and a read ends as soon as the
// walk has let go of its folder, so a folder that lists without end (a
// broken network filesystem) costs no memory for the entries that do not
// match, and no work once the walk is stopped.
//
// Neither the walk's stack nor its open descriptors grow with the depth of the
// tree, so a tree of any depth the filesystem holds is walked in full. The
// folders are read ahead by a few threads at once, several reads in flight,
// while the matches still reach the caller in the walk's own order; the
// threads go away soon after the walk ends, early or not, without being
// waited for, even when one is stuck in a slow read (core/FolderReadAhead.h).
void WalkFolders(const platform::NativePath &folder, const std::string &mask, bool recurse, const WalkHooks &hooks);

} // namespace core
