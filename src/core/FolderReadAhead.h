#pragma once
// The threads that read a walk's folders ahead of it, what the walk keeps of each folder, and their policy.

#include "core/FolderScan.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace core {

// A sub-folder that the second pass over a folder may enter, and how many
// other entries that pass takes before it, since the sub-folder before (files,
// "." and "..": every entry that is neither hidden nor system). The walk
// handles each of those as it would the entry itself, without keeping it.
struct SubFolder {
    std::string name;
    std::size_t entriesBefore = 0;
};

// What the walk keeps of a folder that was read: which folder it is, the
// files the mask matched (the first pass reports them) and the sub-folders
// the second pass may enter. Nothing else of the listing is kept, so that a
// folder costs what the walk acts on, however many entries it lists.
struct WalkListing {
    platform::FolderInfo folder;
    std::vector<platform::FolderEntry> matches;
    std::vector<SubFolder> subFolders;
    std::size_t entriesAfter = 0; // taken by the second pass after the last sub-folder

    // Takes the next entry of the listing.
    void add(platform::FolderEntry &&entry)
    {
        if (IsWalkedSubFolder(entry)) {
            subFolders.push_back({std::move(entry.name), entriesAfter});
            entriesAfter = 0;
            return;
        }
        if (!entry.hidden && !entry.system)
            ++entriesAfter;
        // The reader matched each name against the mask once already.
        if (!entry.isFolder && entry.asked)
            matches.push_back(std::move(entry));
    }

    std::size_t kept() const { return matches.size() + subFolders.size(); }
};

// How the read-ahead spends threads, memory, descriptors and wake-ups: every
// number it goes by and every choice it makes from them. The readers' code
// asks these and decides nothing of this kind on its own.
struct ReadAheadPolicy {
    // Folders read at once at most; the pool grows up to this on slow reads.
    std::size_t readers = kDefaultFolderReaders;
    // How far the readers may run ahead of the walk: entries kept and folders
    // read (or being read) and not yet walked. The folder the walk waits for
    // is always read. Entries count once a folder is read, so the folders
    // being read may add theirs beyond the bound.
    std::size_t bufferedEntries = std::size_t{1} << 16;
    std::size_t bufferedFolders = 2048;
    // Reads that take this long on average are from slow media (a share, a
    // USB stick, a cold disk), where more reads in flight shorten the wait:
    // each `readsPerNewReader`-th read while the average is this high adds a
    // reader, up to `readers`. A local disk with a warm cache answers in some
    // 20 us and keeps one reader per core.
    std::chrono::microseconds slowRead{250};
    std::size_t readsPerNewReader = 4;
    // Reads faster than this on average (a warm cache) are taken
    // `fastBatch` at a time by a reader, which then takes the lock once for
    // all of them, and the waiting walk is woken once `wakeBatch` more
    // folders are ready.
    std::chrono::microseconds fastRead{100};
    std::size_t fastBatch = 16;
    std::size_t wakeBatch = 64;
    // Bytes of a folder's place in the walk order (AppendWalkPlace) that
    // the readers heed: the first levels of it, as many as fit.
    std::size_t orderKeyBytes = 48;
    // How often a waiting walk gets control back.
    std::chrono::milliseconds waitSlice{5};
    // Folders the readers keep open at most so that their sub-folders open by
    // name; beyond that a sub-folder opens by its path below the nearest
    // folder still open, so a deep or wide tree needs no more descriptors
    // than this.
    std::size_t keptFolders = 256;
    // With no descriptor left in the process, a reader lets go of every folder
    // kept open (their sub-folders then open by path, as do those read later,
    // of which `keptAfterShortage` are kept) and tries again; while other
    // threads still hold every descriptor, it waits for one to come free,
    // this often and this long, before it passes the folder over.
    int descriptorRetries = 50;
    std::chrono::milliseconds descriptorWait{2};

    // The most readers of a walk: one when only the top folder is read.
    std::size_t mostReaders(bool recurse) const { return recurse ? std::max<std::size_t>(1, readers) : 1; }

    // Readers while reads are fast (a warm cache): one per processor the
    // process may use (platform::usableProcessors), at least two and at most
    // `mostFastReaders`. The pool starts with one reader and adds the others
    // as folders wait with every reader busy; slow reads grow it from there.
    // Past four, readers of one process only wait for each other (for the
    // read-ahead's lock, and in the kernel for the process's table of open
    // files, which every open and close takes): on 15 free cores a warm
    // 221,000-entry tree took 0.95, 0.67, 0.58, 0.56, 0.62 and 0.74 times
    // bfs's time with 1, 2, 3, 4, 6 and 8 readers, and 1.9 times with 15.
    std::size_t mostFastReaders = 4;
    std::size_t fastReaders(bool recurse, std::size_t processors) const
    {
        return std::min({mostReaders(recurse), mostFastReaders, std::max<std::size_t>(2, processors)});
    }

    // The average read time after a batch of `reads` took `took` in all: a
    // slow moving average, so that readers preempted on a busy machine do not
    // pass for slow media.
    static std::chrono::microseconds typicalAfter(std::chrono::microseconds typical, std::chrono::microseconds took,
                                                  std::size_t reads)
    {
        return typical + (took / static_cast<int>(reads) - typical) / 16;
    }

    // Whether one more reader starts, `reads` reads after the last one did.
    bool growsPool(std::size_t reads, std::chrono::microseconds typical) const
    {
        return reads >= readsPerNewReader && typical >= slowRead;
    }

    // How many folders a reader takes at once: several while reads are
    // fast, so that the lock is not taken for every small folder; one at a
    // time on slow media, where each read should have a reader.
    std::size_t batch(std::chrono::microseconds typical) const { return typical < fastRead ? fastBatch : 1; }

    // Whether the walk, waiting for a folder that has been read, is woken now
    // that `ready` folders are: at once on slow media, else once a batch is
    // ready or the readers run out of work, since waking it for every small
    // folder costs more than reading the folder.
    bool wakesWalk(std::size_t ready, bool readersIdle, std::chrono::microseconds typical) const
    {
        return ready > 0 && (readersIdle || typical >= fastRead || ready >= wakeBatch);
    }

    // Whether the readers have read ahead as far as allowed, `wasFull` being
    // the last answer: once the bound is reached they rest until the walk has
    // taken half of what is ahead, so that they do not wake for every folder
    // the walk takes.
    bool fullAhead(bool wasFull, std::size_t entries, std::size_t folders) const
    {
        if (wasFull)
            return entries >= bufferedEntries / 2 || folders >= bufferedFolders / 2;
        return entries >= bufferedEntries || folders >= bufferedFolders;
    }

    // Folders kept open at most once descriptors ran out with `kept` open.
    static std::size_t keptAfterShortage(std::size_t kept) { return kept / 2; }
};

// A folder's place in the walk's order as a byte string: the index of each
// folder on the way among its parent's walked sub-folders, one after another.
// Each index takes one byte below 128 and at most five, so that places
// compare as their bytes do (std::string's order): index by index, a place
// before the places below it. A shallow folder's place fits in the string
// itself, with no allocation, and two places compare in one memcmp.
inline constexpr std::size_t kMostWalkPlaceBytes = 5;
void AppendWalkPlace(std::string &place, std::uint32_t index);

// What the read-ahead is asked to read: the mask whose matches are kept with
// their size and identity, whether sub-folders are read, a hook run on a
// reading thread just before each folder is read (with its name, empty for
// the top folder), and the policy.
struct ReadAheadSettings {
    std::string mask;
    bool recurse = true;
    std::function<void(const std::string &)> beforeFolderRead;
    ReadAheadPolicy policy;
};

// Reads the folders of a walk ahead of it with a few threads. Readers take
// the folder the walk waits for first, then the others in the walk's own
// order, so that what is read ahead is what the walk needs next. The walk
// takes the folders in its own order, depth first, and decides which it
// enters, so the rows are those of a walk that reads one folder at a time.
// The threads go away soon after the object does, without being waited for,
// even when one is stuck in a slow read.
class FolderReadAhead {
public:
    FolderReadAhead(const platform::NativePath &root, ReadAheadSettings settings);
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead &) = delete;
    FolderReadAhead &operator=(const FolderReadAhead &) = delete;

    enum class Outcome { Entered, Unreadable, PassedOver, Abandoned };
    struct Next {
        Outcome outcome = Outcome::PassedOver;
        WalkListing contents;        // filled when Entered
        platform::SystemError error; // when Unreadable, or Entered with what was read before a failure
    };

    // The next folder of the walk: the top folder first, then the walked
    // sub-folders of each entered folder, in the order it lists them, each
    // one's own before the next. `name` is the folder's name (empty for the
    // top folder). While the listing is not ready yet, `whileWaiting` runs
    // every few milliseconds; when it returns false the wait is abandoned.
    // A folder that could not be opened or read is Unreadable, with the
    // system's reason; one whose read failed part-way is Entered with what
    // was read, and the reason. A folder that was read is Entered when
    // `enters` says so (it runs under the read-ahead's lock, on the calling
    // thread), else PassedOver with whatever was read below it.
    Next take(const std::string &name, const std::function<bool()> &whileWaiting,
              const std::function<bool(const platform::FolderInfo &)> &enters);

private:
    struct Shared;
    struct WalkSide;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<WalkSide> walk_;
};

} // namespace core
