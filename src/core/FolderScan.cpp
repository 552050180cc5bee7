// The folder walk of a scan: which folders are entered, in which order, and which files match.

#include "core/FolderScan.h"

#include "core/FolderReadAhead.h"
#include "core/IdentityTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace core {
namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask)
{
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || asciiLower(mask[m]) == asciiLower(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool IsWalkedSubFolder(const platform::FolderEntry &entry)
{
    return entry.isFolder && !entry.hidden && !entry.system && entry.name != "." && entry.name != "..";
}

namespace {

// What the read-ahead is asked to read for a walk.
ReadAheadSettings readAheadFor(const std::string &mask, bool recurse, const WalkHooks &hooks)
{
    ReadAheadSettings settings;
    settings.mask = mask;
    settings.recurse = recurse;
    settings.beforeFolderRead = hooks.beforeFolderRead;
    settings.policy.readers = hooks.readers;
    return settings;
}

// The walk proper, consuming the listings in order. Each folder whose
// sub-folders are still being walked is a frame on an explicit stack, so
// neither the call stack nor the path strings grow with the depth: the one
// path in hand is cut back to a frame's length when the walk returns to it.
class Walk {
public:
    Walk(const platform::NativePath &folder, const std::string &mask, bool recurse, const WalkHooks &hooks)
        : readAhead_(folder, readAheadFor(mask, recurse, hooks))
        , recurse_(recurse)
        , hooks_(hooks)
        , path_(platform::withTrailingSlash(folder))
    {}

    void run()
    {
        enter({});
        while (!frames_.empty()) {
            Frame &top = frames_.back();
            // The second pass over a folder takes every entry that is neither
            // hidden nor system, files and folders alike: first those before
            // the next sub-folder, of which only their number was kept, then
            // the sub-folder.
            if (top.entriesLeft > 0) {
                --top.entriesLeft;
                if (!nextEntry())
                    leave();
                continue;
            }
            if (top.next == top.subFolders.size()) {
                leave();
                continue;
            }
            const std::string name = std::move(top.subFolders[top.next++].name);
            top.entriesLeft =
                top.next < top.subFolders.size() ? top.subFolders[top.next].entriesBefore : top.entriesAfter;
            if (!nextEntry()) {
                leave();
                continue;
            }
            const std::size_t depth = frames_.size();
            path_.append(name).push_back(platform::kPathSeparator);
            enter(name);
            if (frames_.size() == depth)
                path_.resize(frames_.back().baseLength);
        }
    }

private:
    // A folder whose second pass is under way.
    struct Frame {
        Frame(std::size_t base, WalkListing &&listing)
            : baseLength(base)
            , subFolders(std::move(listing.subFolders))
            , entriesAfter(listing.entriesAfter)
            , entriesLeft(subFolders.empty() ? entriesAfter : subFolders.front().entriesBefore)
        {}

        std::size_t baseLength = 0;
        std::vector<SubFolder> subFolders;
        std::size_t entriesAfter = 0;
        std::size_t next = 0;        // the next sub-folder
        std::size_t entriesLeft = 0; // before it (or the end), not kept
    };

    // What comes before each entry of a pass: events are handled, the stop
    // test asked, and then the caller's hook between entries run. False when
    // the pass ends here.
    bool nextEntry()
    {
        hooks_.pumpEvents();
        if (hooks_.stopRequested())
            return false;
        hooks_.betweenEntries();
        return true;
    }

    // The folder whose path is in hand: reports its matching files, then, if
    // the walk goes below it, makes it the deepest frame.
    void enter(const std::string &name)
    {
        if (hooks_.stopRequested())
            return;
        // While a listing is still on its way from the disk, events are
        // handled and Stop is heard.
        FolderReadAhead::Next next = readAhead_.take(
            name,
            [this] {
                hooks_.waitedForDisk();
                hooks_.pumpEvents();
                return !hooks_.stopRequested();
            },
            [this](const platform::FolderInfo &folder) { return enters(folder); });
        if (next.error)
            hooks_.onUnreadableFolder(path_, next.error);
        if (next.outcome != FolderReadAhead::Outcome::Entered)
            return;
        hooks_.onFolder();
        WalkListing &contents = next.contents;
        for (const platform::FolderEntry &entry : contents.matches) {
            if (!nextEntry())
                break;
            hooks_.onFile(
                FoundFile{{path_ + entry.name, contents.folder.id, entry.identity, entry.changed}, entry.size});
        }
        if (recurse_)
            frames_.emplace_back(path_.size(), std::move(contents));
    }

    // Whether the walk enters a folder it has read: not one on a
    // pseudo-filesystem, nor one entered already (under any name), nor, when
    // it stays on the walked folder's filesystem, one on another.
    bool enters(const platform::FolderInfo &folder)
    {
        if (platform::isPseudoFilesystem(folder.filesystemType))
            return false;
        if (hooks_.stayOnFilesystem) {
            if (!rootDevice_)
                rootDevice_ = folder.id.device;
            if (folder.id.device != *rootDevice_)
                return false;
        }
        return entered_.insert(folder.id, {}).second;
    }

    void leave()
    {
        frames_.pop_back();
        if (!frames_.empty())
            path_.resize(frames_.back().baseLength);
    }

    FolderReadAhead readAhead_;
    bool recurse_;
    const WalkHooks &hooks_;
    platform::NativePath path_;
    std::vector<Frame> frames_;
    IdentityTable<std::monostate> entered_;
    std::optional<std::uint64_t> rootDevice_; // the walked folder's, once entered
};

} // namespace

void WalkFolders(const platform::NativePath &folder, const std::string &mask, bool recurse, const WalkHooks &hooks)
{
    // Nothing is read, not even ahead, once a stop has been asked for.
    if (hooks.stopRequested())
        return;
    Walk(folder, mask, recurse, hooks).run();
}

} // namespace core
