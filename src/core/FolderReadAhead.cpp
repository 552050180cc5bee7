// The threads that read a walk's folders ahead of it: the tree of folders read, the readers, and who frees what.
//
// Who owns what, and who may free it
//
// Two sides share the work: the walk's, on the thread that runs the walk,
// and the readers', a pool of detached threads. Each thing below is freed by
// whichever holder lets go of it last, and a thread touches only what it
// holds, so nothing is freed under a thread that still touches it.
//
// - The walk's side: the FolderReadAhead object and its WalkSide, which holds
//   the entered folders whose sub-folders are being walked (the cursor). The
//   listings `take` hands out become the walk's. No reader sees the WalkSide.
// - The shared state (Shared) is owned jointly by the FolderReadAhead and by
//   every reader thread, each holding a shared_ptr to it. The walk never waits
//   for a reader: a reader stuck in a slow read when the walk ends still holds
//   the state, and frees it if it is the last to let go.
// - The folders are nodes (ReadNode) of a tree held from the top down by
//   shared_ptr (Shared::root, each node's `children`) and by whoever has a
//   node in hand: the folders to read (Shared::waiting, `wanted`,
//   `walkWaitsFor`), the walk's cursor, and a reader's batch while it reads.
//   The links up the tree (`parent`, `self`) are weak, so there is no cycle;
//   `lender` is strong, since the sub-folders a node took over open by paths
//   through the node that lent them.
// - Of a node, only what never changes after it is made (`parent`, `name`,
//   `order`), the atomic `letGo`, and `self` (set before any node below it
//   exists, and read only by the readers of nodes below it) are read without
//   Shared::mutex. Everything else is touched under the lock, and only while
//   the walk has not let go of the read-ahead. The destructor sets `abandoned`
//   and takes every node out of the shared state under the lock; from then on
//   a reader stores nothing and reads of its batch's nodes only those
//   unchanging fields, so the thread that takes the tree apart needs no lock.
// - An open folder kept for opening its sub-folders by name (KeptFolder) is
//   owned jointly by the nodes still to be opened under it (`openParent`), by
//   the reader that read it (its batch) and by a node that read the same
//   folder under a second name (`spare`). It closes on whichever thread lets
//   go of it last: a reader, the walk, or the thread that takes the tree
//   apart after the walk, which may be after Shared is gone. So a kept folder
//   holds a share of the count of kept folders (KeptCount), never a reference
//   into Shared: the count goes with the last of them and Shared. A reference
//   was a use after free on every Stop.
// - A reader's batch (ReadResult: the nodes it reads, their listings, kept
//   folders and the new nodes of their sub-folders) is the reader's alone
//   until it stores it under the lock; what the walk dropped meanwhile the
//   reader frees outside the lock.
// - What is left when the walk ends (folders waiting, read or entered) is
//   taken apart on a thread of its own, detached: letting go of thousands of
//   listings and closing the kept folders (a round trip each on some network
//   filesystems) would hold up Stop.

#include "core/FolderReadAhead.h"

#include "core/IdentityTable.h"
#include "platform/FolderHandle.h"
#include "platform/Processors.h"
#include "platform/UniqueHandle.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace core {
namespace {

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

// A folder of the walk as the readers see it: waiting to be read, being read,
// or read. A folder's sub-folders become folders to read as soon as it is
// read, so reads run ahead on every branch at once; which of them the walk
// enters, it decides itself, in its own order.
struct ReadNode {
    enum class State { Waiting, Reading, Read, Dropped };

    std::weak_ptr<ReadNode> parent;
    std::string name; // empty for the top folder
    // Its place in the walk's order (AppendWalkPlace), the first few levels
    // of it: the order of deeper ones is close enough, and the key stays
    // small.
    std::string order;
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

// A new node, in an allocation of its own apart from its control block: the
// readers' note of which node read a folder first (Shared::firstRead) holds a
// weak reference to it for the rest of the walk, which would keep the whole
// node's memory (make_shared puts both in one block) for every folder of the
// tree, where it keeps only the control block.
std::shared_ptr<ReadNode> newNode()
{
    return std::shared_ptr<ReadNode>(new ReadNode);
}

// Folders to read ordered as the walk will take them (depth first), so that
// what is read ahead is what the walk needs next.
struct WalkOrder {
    bool operator()(const std::shared_ptr<ReadNode> &a, const std::shared_ptr<ReadNode> &b) const
    {
        // One pass over the two places, however the comparison comes out.
        const int places = a->order.compare(b->order);
        if (places != 0)
            return places < 0;
        return a.get() < b.get();
    }
};

// The folders waiting to be read, in the walk's order.
using WaitingFolders = std::set<std::shared_ptr<ReadNode>, WalkOrder>;
// For each folder read, the node that read it first.
using FirstReads = IdentityTable<std::weak_ptr<ReadNode>>;

// Takes the nodes and everything below them apart, one level at a time (no
// recursion, however deep the branch read ahead): `visit` sees each node
// before it lets go of its listing, its kept folders and the nodes it holds.
template <typename Visit> void takeApart(std::vector<std::shared_ptr<ReadNode>> nodes, const Visit &visit)
{
    while (!nodes.empty()) {
        std::shared_ptr<ReadNode> node = std::move(nodes.back());
        nodes.pop_back();
        if (!node)
            continue;
        visit(node);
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

void AppendWalkPlace(std::string &place, std::uint32_t index)
{
    // The first byte tells the length (0xxxxxxx, 10xxxxxx, 110xxxxx,
    // 1110xxxx, 11110000) and the bytes after it hold the rest, high first:
    // a longer form holds larger indices and starts with a larger byte.
    const auto byte = [&place](std::uint32_t value) { place.push_back(static_cast<char>(value & 0xFFu)); };
    if (index < 0x80u) {
        byte(index);
    } else if (index < 0x4000u) {
        byte(0x80u | index >> 8);
        byte(index);
    } else if (index < 0x200000u) {
        byte(0xC0u | index >> 16);
        byte(index >> 8);
        byte(index);
    } else if (index < 0x10000000u) {
        byte(0xE0u | index >> 24);
        byte(index >> 16);
        byte(index >> 8);
        byte(index);
    } else {
        byte(0xF0u);
        byte(index >> 24);
        byte(index >> 16);
        byte(index >> 8);
        byte(index);
    }
}

// The state the walk and the readers share; see the top of this file for who
// holds it. A walk that ends early (Stop) never waits for a slow read to
// finish: a reader notices `abandoned` within its current read, which it ends
// there, and goes away.
struct FolderReadAhead::Shared : std::enable_shared_from_this<FolderReadAhead::Shared> {
    Shared(const platform::NativePath &folder, ReadAheadSettings settings)
        : policy(settings.policy)
        , keepAtMost(policy.keptFolders)
        , rootPath(platform::withTrailingSlash(folder))
        , mask(std::move(settings.mask))
        , recurse(settings.recurse)
        , beforeRead(std::move(settings.beforeFolderRead))
        , maxReaders(policy.mostReaders(recurse))
        , root(newNode())
    {
        waiting.insert(root);
    }

    const ReadAheadPolicy policy;
    const KeptCount keptFolders = std::make_shared<std::atomic<std::size_t>>(0);
    std::atomic<std::size_t> keepAtMost; // lowered when descriptors run out
    const platform::NativePath rootPath;
    const std::string mask;
    const bool recurse;
    const std::function<void(const std::string &)> beforeRead;
    const std::size_t maxReaders; // the pool grows up to this on slow reads
    std::size_t readers = 0;      // started so far

    std::mutex mutex;
    std::condition_variable work;       // readers wait here
    std::condition_variable ready;      // the walk waits here
    std::atomic<bool> abandoned{false}; // written under the lock; readers also look without it while reading
    std::shared_ptr<ReadNode> root;
    WaitingFolders waiting;                 // in the walk's order
    std::shared_ptr<ReadNode> wanted;       // the folder the walk waits for, while still to be read
    std::shared_ptr<ReadNode> walkWaitsFor; // the folder the walk waits for
    std::size_t readyForWalk = 0;           // folders read since that one was
    std::size_t idleReaders = 0;            // readers waiting for work: only they are woken
    std::size_t wokenReaders = 0;           // of those, woken and not yet awake
    std::size_t fastReaders = 1;            // readers the pool grows to while reads are fast
    bool full = false;                      // read ahead as far as allowed: readers rest
    std::chrono::microseconds typicalRead{0};
    std::size_t readsSinceGrowth = 0;
    std::size_t bufferedEntries = 0; // in folders read and not yet walked
    std::size_t bufferedFolders = 0;
    std::size_t reading = 0;
    // The node that first read each folder, and expanded it: a folder read
    // a second time (a link to it, a cycle) is not expanded again, and if the
    // walk enters it under the second name, it takes over the sub-folders
    // read under the first, which the walk will then pass over.
    FirstReads firstRead;

    // Whether readers may read ahead; under the lock.
    bool roomAhead()
    {
        full = policy.fullAhead(full, bufferedEntries, bufferedFolders + reading);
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
        // The children as folders to read, made before the lock is taken:
        // under it they are only spliced in, with no allocation while other
        // threads wait.
        WaitingFolders queued;
    };

    // Takes the next folders to read, as many at once as the policy says;
    // under the lock.
    void takeWork(std::vector<ReadResult> &batch)
    {
        const std::size_t most = policy.batch(typicalRead);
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
        std::vector<ReadResult> done;
        std::unique_lock lock(mutex);
        for (;;) {
            takeWork(batch);
            if (batch.empty())
                wakeWalkIfDue(true);
            ++idleReaders;
            while (!abandoned && batch.empty()) {
                work.wait(lock);
                if (wokenReaders > 0)
                    --wokenReaders;
                takeWork(batch);
            }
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
            typicalRead = ReadAheadPolicy::typicalAfter(typicalRead, took, batch.size());
            readsSinceGrowth += batch.size();
            if (policy.growsPool(readsSinceGrowth, typicalRead) && !abandoned) {
                readsSinceGrowth = 0;
                startReader();
            }
            for (ReadResult &result : batch)
                store(result);
            // What the walk dropped meanwhile goes away outside the lock; the
            // two vectors trade places, so that neither allocates again.
            done.swap(batch);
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
        for (int tries = 0; result.error.outOfHandles() && tries < policy.descriptorRetries; ++tries) {
            if (abandoned)
                break;
            if (!release())
                std::this_thread::sleep_for(policy.descriptorWait);
            result = attempt();
        }
        return result;
    }

    // Lets go of every folder kept open for its sub-folders: those held by
    // the folders waiting to be read, anywhere in the tree read ahead, and by
    // this reader's own batch (`batch`, read and not yet stored, or still to
    // be read). They close unless another reader is opening a sub-folder
    // through one just now. From now on fewer folders are kept. True when any
    // was let go of here.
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
            keepAtMost = std::min<std::size_t>(keepAtMost, ReadAheadPolicy::keptAfterShortage(*keptFolders));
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
        result.queued.insert(result.children.begin(), result.children.end());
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
    std::vector<std::shared_ptr<ReadNode>> childrenOf(const std::shared_ptr<ReadNode> &node,
                                                      const WalkListing &contents,
                                                      const std::shared_ptr<KeptFolder> &kept) const
    {
        std::vector<std::shared_ptr<ReadNode>> children;
        children.reserve(contents.subFolders.size());
        // The same for every sub-folder, so that no sibling's place is cut
        // shorter than another's.
        const bool deeper = node->order.size() + kMostWalkPlaceBytes <= policy.orderKeyBytes;
        for (const SubFolder &subFolder : contents.subFolders) {
            std::shared_ptr<ReadNode> child = newNode();
            child->parent = node;
            child->name = subFolder.name;
            child->openParent = kept;
            child->order = node->order;
            if (deeper)
                AppendWalkPlace(child->order, static_cast<std::uint32_t>(children.size()));
            children.push_back(std::move(child));
        }
        return children;
    }

    // Gives `node`, read but not yet expanded, its sub-folders' nodes and
    // puts them first in line for the readers; under the lock.
    void expand(const std::shared_ptr<ReadNode> &node, std::vector<std::shared_ptr<ReadNode>> children,
                const std::shared_ptr<KeptFolder> &kept, WaitingFolders &queued)
    {
        node->expanded = true;
        node->self = kept;
        node->children = std::move(children);
        waiting.merge(queued);
        offerWork();
    }

    // Wakes as many waiting readers as there is work for, a batch each, and
    // starts another reader when every one is busy and a batch more waits,
    // up to the pool's size for fast reads; under the lock. Waking a reader
    // for one small folder costs more than reading it, and a reader woken
    // for work another takes first only goes back to sleep.
    void offerWork()
    {
        const bool wantedWaits = wanted && wanted->state == ReadNode::State::Waiting;
        const std::size_t folders = roomAhead() ? waiting.size() : (wantedWaits ? 1 : 0);
        const std::size_t perReader = policy.batch(typicalRead);
        const std::size_t batches = (folders + perReader - 1) / perReader;
        for (; wokenReaders < std::min(idleReaders, batches); ++wokenReaders)
            work.notify_one();
        if (idleReaders == 0 && batches > 1 && readers < fastReaders && !abandoned)
            startReader();
    }

    // The sub-folders of a folder the walk enters that was read before under
    // another name: those read under that name if it has not been entered
    // (the walk will pass it over), else found now.
    void expandEntered(const std::shared_ptr<ReadNode> &node, const WalkListing &contents,
                       const std::shared_ptr<KeptFolder> &spare)
    {
        std::weak_ptr<ReadNode> *const first = firstRead.find(contents.folder.id);
        std::shared_ptr<ReadNode> lender = first ? first->lock() : nullptr;
        if (lender && lender != node && lender->state == ReadNode::State::Read && lender->expanded) {
            node->children = std::move(lender->children);
            lender->children.clear();
            lender->expanded = false;
            node->expanded = true;
            node->lender = std::move(lender);
            *first = node;
            offerWork();
            return;
        }
        std::vector<std::shared_ptr<ReadNode>> children = childrenOf(node, contents, spare);
        WaitingFolders queued(children.begin(), children.end());
        expand(node, std::move(children), spare, queued);
    }

    // Once the walk has entered a folder it enters it under no other name,
    // so the node that first read it need not be found again: only the note
    // that it was read stays, so that a second name is not read below.
    void enteredOnce(const platform::FileIdentity &folder)
    {
        if (std::weak_ptr<ReadNode> *const first = firstRead.find(folder))
            first->reset();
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
                // A folder read first by another node is not expanded here.
                if (firstRead.insert(result.contents->folder.id, node).second)
                    expand(node, std::move(result.children), std::move(result.kept), result.queued);
                else
                    node->spare = std::move(result.kept);
            }
        }
        node->contents = std::move(result.contents);
        if (walkWaitsFor && walkWaitsFor->state == ReadNode::State::Read)
            ++readyForWalk;
        wakeWalkIfDue(false);
    }

    // Wakes the waiting walk once the folder it waits for has been read, when
    // the policy says it is time.
    void wakeWalkIfDue(bool readersIdle)
    {
        if (policy.wakesWalk(readyForWalk, readersIdle, typicalRead)) {
            readyForWalk = 0;
            ready.notify_one();
        }
    }

    // Drops the nodes the walk passes over and everything below them: the
    // readers stop reading them and what was read of them goes; under the
    // lock.
    void drop(std::vector<std::shared_ptr<ReadNode>> nodes)
    {
        takeApart(std::move(nodes), [this](const std::shared_ptr<ReadNode> &node) {
            if (node->state == ReadNode::State::Read && node->contents) {
                bufferedEntries -= node->contents->kept();
                --bufferedFolders;
            }
            if (node->state == ReadNode::State::Waiting)
                waiting.erase(node);
            node->state = ReadNode::State::Dropped;
            node->letGo = true;
        });
        offerWork();
    }
};

// The walk's side: the entered folders whose sub-folders are being walked,
// each with the next one to hand out. Only the walk's thread touches it, and
// only under the lock where it reads the nodes.
struct FolderReadAhead::WalkSide {
    struct Cursor {
        std::shared_ptr<ReadNode> node;
        std::size_t next = 0;
    };
    std::vector<Cursor> cursor;
    bool rootTaken = false;

    // The node of the walk's next folder, named `name`; none when the walk
    // and the nodes disagree (they list the same sub-folders, so they do
    // not).
    std::shared_ptr<ReadNode> nextNode(const std::shared_ptr<ReadNode> &root, const std::string &name)
    {
        if (!rootTaken) {
            rootTaken = true;
            return root;
        }
        while (!cursor.empty()) {
            Cursor &top = cursor.back();
            if (top.next < top.node->children.size()) {
                std::shared_ptr<ReadNode> child = top.node->children[top.next++];
                return child->name == name ? child : nullptr;
            }
            // Every sub-folder walked: let them go, leaf first.
            top.node->children.clear();
            cursor.pop_back();
        }
        return nullptr;
    }
};

FolderReadAhead::FolderReadAhead(const platform::NativePath &root, ReadAheadSettings settings)
    : shared_(std::make_shared<Shared>(root, std::move(settings)))
    , walk_(std::make_unique<WalkSide>())
{
    const std::lock_guard lock(shared_->mutex);
    shared_->fastReaders = shared_->policy.fastReaders(shared_->recurse, platform::usableProcessors());
    shared_->startReader();
}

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
    for (WalkSide::Cursor &entered : walk_->cursor)
        leftover->push_back(std::move(entered.node));
    walk_->cursor.clear();
    // Readers may still hold some of these nodes in their batches, but now
    // read only what never changes in a node (see the top of this file): no
    // lock, and nothing to do at each node but let go of what it holds.
    const auto release = [](std::vector<std::shared_ptr<ReadNode>> nodes) {
        takeApart(std::move(nodes), [](const std::shared_ptr<ReadNode> &) {});
    };
    try {
        std::thread([leftover, release] { release(std::move(*leftover)); }).detach();
    } catch (const std::system_error &) {
        release(std::move(*leftover));
    }
}

FolderReadAhead::Next FolderReadAhead::take(const std::string &name, const std::function<bool()> &whileWaiting,
                                            const std::function<bool(const platform::FolderInfo &)> &enters)
{
    Shared &shared = *shared_;
    std::unique_lock lock(shared.mutex);
    const std::shared_ptr<ReadNode> node = walk_->nextNode(shared.root, name);
    if (!node)
        return {Outcome::PassedOver, {}, {}};
    if (node->state != ReadNode::State::Read) {
        shared.walkWaitsFor = node;
        shared.readyForWalk = 0;
    }
    while (node->state != ReadNode::State::Read) {
        if (node->state == ReadNode::State::Waiting && shared.wanted != node) {
            shared.wanted = node;
            shared.offerWork();
        }
        if (!shared.ready.wait_for(lock, shared.policy.waitSlice,
                                   [&] { return node->state == ReadNode::State::Read; })) {
            lock.unlock();
            const bool keepWaiting = whileWaiting();
            lock.lock();
            if (!keepWaiting) {
                shared.walkWaitsFor.reset();
                return {Outcome::Abandoned, {}, {}};
            }
        }
    }
    shared.walkWaitsFor.reset();
    if (shared.wanted == node)
        shared.wanted.reset();

    std::shared_ptr<KeptFolder> spare;
    std::optional<WalkListing> contents = std::move(node->contents);
    node->contents.reset();
    if (!contents) // it could not be opened, or not read at all
        return {node->error ? Outcome::Unreadable : Outcome::PassedOver, {}, node->error};
    shared.bufferedEntries -= contents->kept();
    --shared.bufferedFolders;
    node->spare.swap(spare);
    if (!enters(contents->folder)) {
        shared.drop(std::move(node->children));
        node->children.clear();
        return {Outcome::PassedOver, {}, {}};
    }
    // Read first under another name that the walk passed over, or was read
    // second: its sub-folders are found now, opened by their paths.
    if (shared.recurse && !node->expanded)
        shared.expandEntered(node, *contents, spare);
    shared.enteredOnce(contents->folder.id);
    walk_->cursor.push_back({node, 0});
    shared.offerWork();
    return {Outcome::Entered, std::move(*contents), node->error};
}

} // namespace core
