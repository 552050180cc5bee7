// The folder walk of a scan, and the threads that read its folders ahead of it.

#include "core/FolderScan.h"

#include "platform/FolderHandle.h"
#include "platform/UniqueHandle.h"

#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace core {
namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// How far the readers may run ahead of the walk: entries kept and folders
// read and not yet walked. The folder the walk waits for is always read.
constexpr std::size_t kMaxBufferedEntries = 1u << 16;
constexpr std::size_t kMaxBufferedFolders = 2048;
// Reads that take this long on average are from slow media (a share, a USB
// stick, a cold disk), where more reads in flight shorten the wait: each
// fourth read while the average is this high adds a reader, up to the walk's
// most. A local disk with a warm cache answers in some 20 us and keeps one
// reader per core.
constexpr auto kSlowRead = std::chrono::microseconds(250);
constexpr std::size_t kReadsPerNewReader = 4;
// Reads faster than this on average (a warm cache) are taken this many at a
// time by a reader, which then takes the lock once for all of them.
constexpr auto kFastRead = std::chrono::microseconds(100);
constexpr std::size_t kFastBatch = 16;
constexpr std::size_t kWakeBatch = 64;
// Levels of a folder's place in the walk order that the readers heed.
constexpr std::size_t kOrderLevels = 48;
// How often a waiting walk gets control back.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);
// Folders the readers keep open at most so that their sub-folders open by
// name; beyond that a sub-folder opens by its path below the nearest folder
// still open, so a deep or wide tree needs no more descriptors than this.
constexpr std::size_t kKeptFolders = 256;
// With no descriptor left in the process, a reader lets go of every folder
// kept open (their sub-folders then open by path, as do those read later,
// which keep half as many open) and tries again; while other threads still
// hold every descriptor, it waits for one to come free, this often and this
// long, before it passes the folder over.
constexpr int kDescriptorRetries = 50;
constexpr auto kDescriptorWait = std::chrono::milliseconds(2);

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

// A sub-folder that the second pass over a folder may enter, and how many
// other entries that pass takes before it, since the sub-folder before (files,
// "." and "..": every entry that is neither hidden nor system). The walk
// handles each of those as it would the entry itself, without keeping it.
struct SubFolder {
    std::string name;
    std::size_t entriesBefore = 0;
};

// What the walk keeps of a folder it read: which folder it is, the files the
// mask matched (the first pass reports them) and the sub-folders the second
// pass may enter. Nothing else of the listing is kept, so that a folder costs
// what the walk acts on, however many entries it lists.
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

// A folder of the walk as the readers see it: waiting to be read, being read,
// or read. A folder's sub-folders become folders to read as soon as it is
// read, so reads run ahead on every branch at once; which of them the walk
// enters, it decides itself, in its own order.
struct ReadNode;

// How many folders are kept open. Each folder kept holds a share of the
// count: the last of them may close on the thread that lets go of what was
// read ahead, after the walk and its readers are gone.
using KeptCount = std::shared_ptr<std::atomic<std::size_t>>;

// An open folder kept for opening its sub-folders by name; it closes when the
// last of them has been opened or dropped.
struct KeptFolder {
    KeptFolder(platform::UniqueHandle folder, KeptCount count)
        : fd(std::move(folder))
        , count_(std::move(count))
    {
        ++*count_;
    }
    ~KeptFolder() { --*count_; }
    KeptFolder(const KeptFolder &) = delete;
    KeptFolder &operator=(const KeptFolder &) = delete;

    platform::UniqueHandle fd;

private:
    KeptCount count_;
};

struct ReadNode {
    enum class State { Waiting, Reading, Read, Dropped };

    std::weak_ptr<ReadNode> parent;
    std::string name; // empty for the top folder
    // Its place in the walk's order: the index of each folder on the way
    // among its parent's walked sub-folders, the first few levels of it (the
    // order of deeper ones is close enough, and the key stays small).
    std::vector<std::uint32_t> order;
    std::shared_ptr<KeptFolder> openParent; // none: opened by its path
    std::weak_ptr<KeptFolder> self;         // while kept open for its sub-folders
    State state = State::Waiting;
    // Set once the walk has let go of the folder (dropped it, or the walk
    // ended): a reader stops reading it. Read without the lock.
    std::atomic<bool> letGo{false};
    std::optional<WalkListing> contents; // read and not yet walked
    platform::SystemError error;         // why it could not be read, or not in full
    bool expanded = false;               // its sub-folders are nodes
    std::vector<std::shared_ptr<ReadNode>> children;
    // A folder read before under another name is not expanded when read; it
    // keeps its folder open in case the walk enters it under this name.
    std::shared_ptr<KeptFolder> spare;
    // Whose sub-folders it took over: they open by paths through that one.
    std::shared_ptr<ReadNode> lender;
};

// Folders to read ordered as the walk will take them (depth first), so that
// what is read ahead is what the walk needs next.
struct WalkOrder {
    bool operator()(const std::shared_ptr<ReadNode> &a, const std::shared_ptr<ReadNode> &b) const
    {
        // One pass over the two places, however the comparison comes out.
        const std::strong_ordering places = a->order <=> b->order;
        if (places != 0)
            return places < 0;
        return a.get() < b.get();
    }
};

// Reads the folders of a walk ahead of it with a few threads. Readers take
// the folder the walk waits for first, then the others in the walk's own
// order, so that what is read ahead is what the walk needs next. The walk takes
// the folders in its own order, depth first, and makes every decision there
// (a folder that cannot be read, lies on a pseudo-filesystem or was entered
// already is passed over), so the rows are those of a walk that reads one
// folder at a time.
class FolderReadAhead {
public:
    FolderReadAhead(const platform::NativePath &root, std::string mask, bool recurse, const WalkHooks &hooks);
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
    // was read, and the reason.
    Next take(const std::string &name, const std::function<bool()> &whileWaiting);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    // The walk's side: the entered folders whose sub-folders are being
    // walked, with the next one to hand out.
    struct Cursor {
        std::shared_ptr<ReadNode> node;
        std::size_t next = 0;
    };
    std::vector<Cursor> cursor_;
    bool rootTaken_ = false;
    std::unordered_set<platform::FileIdentity, platform::FileIdentityHash> entered_;
    bool stayOnFilesystem_ = false;
    std::optional<std::uint64_t> rootDevice_; // the walked folder's, once entered

    bool onWalkedFilesystem(const platform::FileIdentity &id);

    std::shared_ptr<ReadNode> nextNode(const std::string &name);
};

} // namespace

// State shared by the walk and the readers. The readers hold it too, so a
// walk that ends early (Stop) never waits for a slow read to finish: a
// reader notices `abandoned` within its current read, which it ends there,
// and goes away.
struct FolderReadAhead::Shared : std::enable_shared_from_this<FolderReadAhead::Shared> {
    const KeptCount keptFolders = std::make_shared<std::atomic<std::size_t>>(0);
    std::atomic<std::size_t> keepAtMost{kKeptFolders}; // lowered when descriptors run out
    platform::NativePath rootPath;
    std::string mask;
    bool recurse = true;
    std::function<void(const std::string &)> beforeRead;
    std::size_t readers = 0;    // started so far
    std::size_t maxReaders = 1; // the pool grows up to this on slow reads

    std::mutex mutex;
    std::condition_variable work;       // readers wait here
    std::condition_variable ready;      // the walk waits here
    std::atomic<bool> abandoned{false}; // written under the lock; readers also look without it while reading
    std::shared_ptr<ReadNode> root;
    std::set<std::shared_ptr<ReadNode>, WalkOrder> waiting; // in the walk's order
    std::shared_ptr<ReadNode> wanted;                       // the folder the walk waits for, while still to be read
    std::shared_ptr<ReadNode> walkWaitsFor;                 // the folder the walk waits for
    std::size_t readyForWalk = 0;                           // folders read since that one was
    std::size_t idleReaders = 0;                            // readers waiting for work: only they are woken
    bool full = false;                                      // read ahead as far as allowed: readers rest
    std::chrono::microseconds typicalRead{0};
    std::size_t readsSinceGrowth = 0;
    std::size_t bufferedEntries = 0; // in folders read and not yet walked
    std::size_t bufferedFolders = 0;
    std::size_t reading = 0;
    // The node that first read each folder, and expanded it: a folder read
    // a second time (a link to it, a cycle) is not expanded again, and if the
    // walk enters it under the second name, it takes over the sub-folders
    // read under the first, which the walk will then pass over.
    std::unordered_map<platform::FileIdentity, std::weak_ptr<ReadNode>, platform::FileIdentityHash> firstRead;

    // Whether readers may read ahead. Once the bound is reached they rest
    // until the walk has taken half of what is ahead, so that they do not
    // wake for every folder the walk takes.
    bool roomAhead()
    {
        if (full)
            full = bufferedEntries >= kMaxBufferedEntries / 2 || bufferedFolders + reading >= kMaxBufferedFolders / 2;
        else
            full = bufferedEntries >= kMaxBufferedEntries || bufferedFolders + reading >= kMaxBufferedFolders;
        return !full;
    }

    // The next folder for a reader, or none for now.
    std::shared_ptr<ReadNode> nextToRead()
    {
        if (wanted && wanted->state == ReadNode::State::Waiting) {
            waiting.erase(wanted);
            return wanted;
        }
        if (waiting.empty() || !roomAhead())
            return nullptr;
        return std::move(waiting.extract(waiting.begin()).value());
    }

    // One folder's read, on its way from a reader to the shared state.
    struct ReadResult {
        std::shared_ptr<ReadNode> node;
        std::shared_ptr<KeptFolder> openParent;
        std::optional<WalkListing> contents;
        platform::SystemError error;
        bool expandable = false; // a folder whose sub-folders the walk may enter
        std::shared_ptr<KeptFolder> kept;
        std::vector<std::shared_ptr<ReadNode>> children;
    };

    // Takes the next folders to read, under the lock: several at once while
    // reads are fast, so that the lock is not taken for every small folder;
    // one at a time on slow media, where each read should have a reader.
    void takeWork(std::vector<ReadResult> &batch)
    {
        const std::size_t most = typicalRead < kFastRead ? kFastBatch : 1;
        while (batch.size() < most) {
            std::shared_ptr<ReadNode> node = nextToRead();
            if (!node)
                break;
            node->state = ReadNode::State::Reading;
            ++reading;
            ReadResult &taken = batch.emplace_back();
            taken.openParent = std::move(node->openParent);
            taken.node = std::move(node);
        }
    }

    void readerLoop()
    {
        platform::FilesystemTypeCache filesystems;
        std::vector<ReadResult> batch;
        std::unique_lock lock(mutex);
        for (;;) {
            takeWork(batch);
            if (batch.empty())
                wakeWalkIfDue(true);
            ++idleReaders;
            work.wait(lock, [&] {
                takeWork(batch);
                return abandoned || !batch.empty();
            });
            --idleReaders;
            if (abandoned)
                return;
            lock.unlock();
            std::chrono::microseconds took{0};
            for (ReadResult &result : batch) {
                const auto started = std::chrono::steady_clock::now();
                readInto(result, batch, filesystems);
                took +=
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            }
            lock.lock();
            reading -= batch.size();
            // A slow moving average, and one reader more every few reads at
            // most, so that readers preempted on a busy machine do not pass
            // for slow media.
            typicalRead += (took / static_cast<int>(batch.size()) - typicalRead) / 16;
            readsSinceGrowth += batch.size();
            if (readsSinceGrowth >= kReadsPerNewReader && typicalRead >= kSlowRead && !abandoned) {
                readsSinceGrowth = 0;
                startReader();
            }
            for (ReadResult &result : batch)
                store(result);
            // What the walk dropped meanwhile goes away outside the lock.
            std::vector<ReadResult> done = std::move(batch);
            batch.clear();
            lock.unlock();
            done.clear();
            lock.lock();
        }
    }

    // One more reader, up to the most allowed; under the lock.
    void startReader()
    {
        if (readers >= maxReaders)
            return;
        ++readers;
        std::thread([shared = shared_from_this()] { shared->readerLoop(); }).detach();
    }

    // Runs `attempt` (an open or a read) again while it fails for want of a
    // descriptor: at once after `release` has let go of the folders kept
    // open, then after short waits for other threads' to come free.
    template <typename Attempt, typename Release> auto withDescriptors(const Attempt &attempt, const Release &release)
    {
        auto result = attempt();
        for (int tries = 0; result.error.outOfHandles() && tries < kDescriptorRetries; ++tries) {
            if (abandoned)
                break;
            if (!release())
                std::this_thread::sleep_for(kDescriptorWait);
            result = attempt();
        }
        return result;
    }

    // Lets go of every folder kept open for its sub-folders: those held by
    // the folders waiting to be read, anywhere in the tree read ahead, and by
    // this reader's own batch (`batch`, read and not yet stored, or still to
    // be read). They close unless another reader is opening a sub-folder
    // through one just now. From now on fewer folders are kept: half as many
    // as were open. True when any was let go of here.
    bool releaseKeptFolders(std::vector<ReadResult> &batch)
    {
        std::vector<std::shared_ptr<KeptFolder>> released;
        const auto take = [&released](std::shared_ptr<KeptFolder> &kept) {
            if (kept)
                released.push_back(std::move(kept));
        };
        for (ReadResult &result : batch) {
            take(result.openParent);
            take(result.kept);
            for (const std::shared_ptr<ReadNode> &child : result.children)
                take(child->openParent);
        }
        {
            const std::lock_guard lock(mutex);
            keepAtMost = std::min<std::size_t>(keepAtMost, *keptFolders / 2);
            std::vector<ReadNode *> nodes;
            if (!abandoned && root)
                nodes.push_back(root.get());
            while (!nodes.empty()) {
                ReadNode *node = nodes.back();
                nodes.pop_back();
                take(node->spare);
                if (node->state == ReadNode::State::Waiting)
                    take(node->openParent);
                for (const std::shared_ptr<ReadNode> &child : node->children)
                    nodes.push_back(child.get());
                if (node->lender)
                    nodes.push_back(node->lender.get());
            }
        }
        // Closed outside the lock: a close is a round trip on some network
        // filesystems.
        const bool any = !released.empty();
        released.clear();
        return any;
    }

    // Opens a folder whose parent was not kept open: by its path below the
    // nearest folder still kept open, or by its whole path.
    platform::OpenedFolder openByPath(const ReadNode &node)
    {
        std::vector<const std::string *> names{&node.name};
        std::shared_ptr<KeptFolder> base;
        std::shared_ptr<ReadNode> above = node.parent.lock();
        for (; above && !above->name.empty(); above = above->parent.lock()) {
            if ((base = above->self.lock()))
                break;
            names.push_back(&above->name);
        }
        if (!base && !above)
            return platform::OpenedFolder{}; // its branch was dropped: passed over
        if (!base && above)
            base = above->self.lock();
        platform::NativePath relative = base ? platform::NativePath() : rootPath;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            relative.append(**name).push_back(platform::kPathSeparator);
        return platform::openFolderAt(base ? base->fd.get() : platform::kWorkingFolder, relative);
    }

    // Opens and reads one folder and makes nodes of its walked sub-folders,
    // without the lock.
    void readInto(ReadResult &result, std::vector<ReadResult> &batch, platform::FilesystemTypeCache &filesystems)
    {
        platform::UniqueHandle fd = read(*result.node, std::move(result.openParent), batch, filesystems, result);
        const std::optional<WalkListing> &contents = result.contents;
        result.expandable = recurse && contents && !platform::isPseudoFilesystem(contents->folder.filesystemType);
        if (!result.expandable)
            return;
        if (*keptFolders < keepAtMost)
            result.kept = std::make_shared<KeptFolder>(std::move(fd), keptFolders);
        result.children = childrenOf(result.node, *contents, result.kept);
    }

    // Opens and reads one folder into `result` (its contents, or why there
    // are none), without the lock, `batch` being the reader's batch it
    // belongs to. Returns the open folder so that its sub-folders can open by
    // name. A read the walk no longer wants ends at the next entry and gives
    // nothing.
    platform::UniqueHandle read(const ReadNode &node, std::shared_ptr<KeptFolder> openParent,
                                std::vector<ReadResult> &batch, platform::FilesystemTypeCache &filesystems,
                                ReadResult &result)
    {
        // Short of descriptors, the parent goes too: the folder then opens
        // by its path.
        const auto release = [&] {
            const bool parent = openParent != nullptr;
            openParent.reset();
            return releaseKeptFolders(batch) || parent;
        };
        if (beforeRead)
            beforeRead(node.name);
        const auto open = [&] {
            if (node.name.empty())
                return platform::openFolderAt(platform::kWorkingFolder, rootPath);
            if (openParent)
                return platform::openFolderAt(openParent->fd.get(), node.name);
            return openByPath(node);
        };
        platform::OpenedFolder opened = withDescriptors(open, release);
        openParent.reset();
        if (!opened.valid()) {
            result.error = opened.error;
            return {};
        }
        WalkListing listing;
        const auto stillWanted = [this, &node] { return !node.letGo && !abandoned; };
        auto take = [&listing, &stillWanted](platform::FolderEntry &&entry) {
            if (!stillWanted())
                return false;
            listing.add(std::move(entry));
            return true;
        };
        const auto readOnce = [&] {
            listing = WalkListing{}; // a read again starts from the first entry
            return platform::readOpenFolder(
                opened.handle.get(), [this](const std::string &entry) { return MatchesMask(entry, mask); }, take,
                &filesystems);
        };
        const platform::FolderRead read = withDescriptors(readOnce, release);
        if (!stillWanted())
            return {};
        result.error = read.error;
        if (read.folder) {
            listing.folder = *read.folder;
            result.contents = std::move(listing);
        }
        return std::move(opened.handle);
    }

    // Nodes of the walked sub-folders of `node`, in the order it lists them.
    static std::vector<std::shared_ptr<ReadNode>> childrenOf(const std::shared_ptr<ReadNode> &node,
                                                             const WalkListing &contents,
                                                             const std::shared_ptr<KeptFolder> &kept)
    {
        std::vector<std::shared_ptr<ReadNode>> children;
        children.reserve(contents.subFolders.size());
        for (const SubFolder &subFolder : contents.subFolders) {
            auto child = std::make_shared<ReadNode>();
            child->parent = node;
            child->name = subFolder.name;
            child->openParent = kept;
            // Sized once: a copy and then a push would allocate twice.
            const bool deeper = node->order.size() < kOrderLevels;
            child->order.reserve(node->order.size() + (deeper ? 1 : 0));
            child->order.assign(node->order.begin(), node->order.end());
            if (deeper)
                child->order.push_back(static_cast<std::uint32_t>(children.size()));
            children.push_back(std::move(child));
        }
        return children;
    }

    // Gives `node`, read but not yet expanded, its sub-folders' nodes and
    // puts them first in line for the readers; under the lock.
    void expand(const std::shared_ptr<ReadNode> &node, std::vector<std::shared_ptr<ReadNode>> children,
                const std::shared_ptr<KeptFolder> &kept)
    {
        node->expanded = true;
        node->self = kept;
        node->children = std::move(children);
        waiting.insert(node->children.begin(), node->children.end());
        wakeReaders(node->children.size());
    }

    // Wakes as many waiting readers as there is new work for: waking them
    // all for one folder costs more than the read on a small machine.
    void wakeReaders(std::size_t folders)
    {
        for (std::size_t i = 0; i < folders && i < idleReaders; ++i)
            work.notify_one();
    }

    // The sub-folders of a folder the walk enters that was read before under
    // another name: those read under that name if it has not been entered
    // (the walk will pass it over), else found now.
    void expandEntered(const std::shared_ptr<ReadNode> &node, const WalkListing &contents,
                       const std::shared_ptr<KeptFolder> &spare)
    {
        const auto first = firstRead.find(contents.folder.id);
        std::shared_ptr<ReadNode> lender = first != firstRead.end() ? first->second.lock() : nullptr;
        if (lender && lender != node && lender->state == ReadNode::State::Read && lender->expanded) {
            node->children = std::move(lender->children);
            lender->children.clear();
            lender->expanded = false;
            node->expanded = true;
            node->lender = std::move(lender);
            first->second = node;
            wakeReaders(node->children.size());
            return;
        }
        expand(node, childrenOf(node, contents, spare), spare);
    }

    // A reader's result, under the lock.
    void store(ReadResult &result)
    {
        const std::shared_ptr<ReadNode> &node = result.node;
        if (abandoned || node->state == ReadNode::State::Dropped)
            return;
        node->state = ReadNode::State::Read;
        node->error = result.error;
        if (result.contents) {
            bufferedEntries += result.contents->kept();
            ++bufferedFolders;
            if (result.expandable) {
                if (firstRead.try_emplace(result.contents->folder.id, node).second)
                    expand(node, std::move(result.children), std::move(result.kept));
                else
                    node->spare = std::move(result.kept);
            }
        }
        node->contents = std::move(result.contents);
        if (walkWaitsFor && walkWaitsFor->state == ReadNode::State::Read)
            ++readyForWalk;
        wakeWalkIfDue(false);
    }

    // Wakes the waiting walk once the folder it waits for has been read: at
    // once on slow media, else once a batch more is ready or the readers run
    // out of work, since waking it for every small folder costs more than
    // reading the folder.
    void wakeWalkIfDue(bool readersIdle)
    {
        if (readyForWalk == 0)
            return;
        if (readersIdle || typicalRead >= kFastRead || readyForWalk >= kWakeBatch) {
            readyForWalk = 0;
            ready.notify_one();
        }
    }

    // Drops the nodes and everything below them, one level at a time (no
    // recursion, however deep the branch read ahead).
    void drop(std::vector<std::shared_ptr<ReadNode>> nodes)
    {
        while (!nodes.empty()) {
            std::shared_ptr<ReadNode> node = std::move(nodes.back());
            nodes.pop_back();
            if (node->state == ReadNode::State::Read && node->contents) {
                bufferedEntries -= node->contents->kept();
                --bufferedFolders;
            }
            if (node->state == ReadNode::State::Waiting)
                waiting.erase(node);
            node->contents.reset();
            node->state = ReadNode::State::Dropped;
            node->letGo = true;
            node->openParent.reset();
            node->spare.reset();
            for (std::shared_ptr<ReadNode> &child : node->children)
                nodes.push_back(std::move(child));
            node->children.clear();
        }
        work.notify_all();
    }
};

FolderReadAhead::FolderReadAhead(const platform::NativePath &root, std::string mask, bool recurse,
                                 const WalkHooks &hooks)
    : shared_(std::make_shared<Shared>())
    , stayOnFilesystem_(hooks.stayOnFilesystem)
{
    shared_->rootPath = platform::withTrailingSlash(root);
    shared_->mask = std::move(mask);
    shared_->recurse = recurse;
    shared_->beforeRead = hooks.beforeFolderRead;
    shared_->root = std::make_shared<ReadNode>();
    shared_->waiting.insert(shared_->root);
    shared_->maxReaders = recurse ? std::max<std::size_t>(1, hooks.readers) : 1;
    // One reader per core to begin with, at least two. One reader fewer than
    // cores (so that the walking thread, which in the window pumps events
    // before every entry, has a core to itself) was measured on 2 cores and
    // is not used: the walk alone took 1.01 to 1.13 times bfs's time instead
    // of 0.67 to 0.76, since one reader cannot list a warm tree as fast as
    // bfs does, while the window's scan gained nothing steady (idle 1.06 to
    // 1.35 times bfs against 1.19 to 1.25; with one core busy 1.52 against
    // 1.77). Slow reads grow the pool from here.
    const std::size_t first =
        std::min<std::size_t>(shared_->maxReaders, std::max(2u, std::thread::hardware_concurrency()));
    const std::lock_guard lock(shared_->mutex);
    for (std::size_t i = 0; i < first; ++i)
        shared_->startReader();
}

namespace {

// Lets go of the nodes and everything below them, one level at a time (no
// recursion, however deep the branch read ahead). Only for nodes the readers
// no longer touch: the walk has abandoned them.
void releaseNodes(std::vector<std::shared_ptr<ReadNode>> nodes)
{
    while (!nodes.empty()) {
        std::shared_ptr<ReadNode> node = std::move(nodes.back());
        nodes.pop_back();
        if (!node)
            continue;
        node->contents.reset();
        node->openParent.reset();
        node->spare.reset();
        for (std::shared_ptr<ReadNode> &child : node->children)
            nodes.push_back(std::move(child));
        node->children.clear();
        nodes.push_back(std::move(node->lender));
    }
}

} // namespace

FolderReadAhead::~FolderReadAhead()
{
    auto leftover = std::make_shared<std::vector<std::shared_ptr<ReadNode>>>();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
        leftover->assign(shared_->waiting.begin(), shared_->waiting.end());
        shared_->waiting.clear();
        shared_->wanted.reset();
        shared_->walkWaitsFor.reset();
        leftover->push_back(std::move(shared_->root));
    }
    shared_->work.notify_all();
    for (Cursor &entered : cursor_)
        leftover->push_back(std::move(entered.node));
    cursor_.clear();
    // What was read ahead goes away on a thread of its own: letting go of
    // thousands of listings and closing the folders kept open (a round trip
    // each on some network filesystems) would hold up the window after Stop.
    try {
        std::thread([leftover] { releaseNodes(std::move(*leftover)); }).detach();
    } catch (const std::system_error &) {
        releaseNodes(std::move(*leftover));
    }
}

std::shared_ptr<ReadNode> FolderReadAhead::nextNode(const std::string &name)
{
    if (!rootTaken_) {
        rootTaken_ = true;
        return shared_->root;
    }
    while (!cursor_.empty()) {
        Cursor &top = cursor_.back();
        if (top.next < top.node->children.size()) {
            std::shared_ptr<ReadNode> child = top.node->children[top.next++];
            // Both sides list the same sub-folders; a mismatch cannot happen.
            return child->name == name ? child : nullptr;
        }
        // Every sub-folder walked: let them go, leaf first.
        top.node->children.clear();
        cursor_.pop_back();
    }
    return nullptr;
}

FolderReadAhead::Next FolderReadAhead::take(const std::string &name, const std::function<bool()> &whileWaiting)
{
    std::unique_lock lock(shared_->mutex);
    const std::shared_ptr<ReadNode> node = nextNode(name);
    if (!node)
        return {Outcome::PassedOver, {}, {}};
    if (node->state != ReadNode::State::Read) {
        shared_->walkWaitsFor = node;
        shared_->readyForWalk = 0;
    }
    while (node->state != ReadNode::State::Read) {
        if (node->state == ReadNode::State::Waiting && shared_->wanted != node) {
            shared_->wanted = node;
            if (shared_->idleReaders > 0)
                shared_->work.notify_one();
        }
        if (!shared_->ready.wait_for(lock, kWaitSlice, [&] { return node->state == ReadNode::State::Read; })) {
            lock.unlock();
            const bool keepWaiting = whileWaiting();
            lock.lock();
            if (!keepWaiting) {
                shared_->walkWaitsFor.reset();
                return {Outcome::Abandoned, {}, {}};
            }
        }
    }
    shared_->walkWaitsFor.reset();
    if (shared_->wanted == node)
        shared_->wanted.reset();

    std::shared_ptr<KeptFolder> spare;
    std::optional<WalkListing> contents = std::move(node->contents);
    node->contents.reset();
    if (!contents) // it could not be opened, or not read at all
        return {node->error ? Outcome::Unreadable : Outcome::PassedOver, {}, node->error};
    shared_->bufferedEntries -= contents->kept();
    --shared_->bufferedFolders;
    const platform::FolderInfo &folder = contents->folder;
    const bool enter = !platform::isPseudoFilesystem(folder.filesystemType) && onWalkedFilesystem(folder.id) &&
                       entered_.insert(folder.id).second;
    node->spare.swap(spare);
    if (!enter) {
        shared_->drop(std::move(node->children));
        node->children.clear();
        return {Outcome::PassedOver, {}, {}};
    }
    // Read first under another name that the walk passed over, or was read
    // second: its sub-folders are found now, opened by their paths.
    if (shared_->recurse && !node->expanded)
        shared_->expandEntered(node, *contents, spare);
    cursor_.push_back({node, 0});
    if (shared_->roomAhead())
        shared_->wakeReaders(node->children.size() + 1);
    return {Outcome::Entered, std::move(*contents), node->error};
}

// False for a folder on another filesystem than the walked folder's, when the
// walk stays on that one filesystem.
bool FolderReadAhead::onWalkedFilesystem(const platform::FileIdentity &id)
{
    if (!stayOnFilesystem_)
        return true;
    if (!rootDevice_)
        rootDevice_ = id.device;
    return id.device == *rootDevice_;
}

namespace {

// The walk proper, consuming the listings in order. Each folder whose
// sub-folders are still being walked is a frame on an explicit stack, so
// neither the call stack nor the path strings grow with the depth: the one
// path in hand is cut back to a frame's length when the walk returns to it.
class Walk {
public:
    Walk(const platform::NativePath &folder, const std::string &mask, bool recurse, const WalkHooks &hooks)
        : readAhead_(folder, mask, recurse, hooks)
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
        FolderReadAhead::Next next = readAhead_.take(name, [this] {
            hooks_.pumpEvents();
            return !hooks_.stopRequested();
        });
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
