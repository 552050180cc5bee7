// The folder walk of a scan, and the thread that reads its folders ahead of it.

#include "core/FolderScan.h"

#include "platform/FolderHandle.h"
#include "platform/UniqueHandle.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// How far the reading thread may run ahead, in folder entries held in memory.
constexpr std::size_t kMaxBufferedEntries = 1u << 16;
// How often a waiting walk gets control back.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);
// Listings go to the walk in batches of this many folders or entries, or
// after this long, whichever comes first: a slow disk still shows progress.
constexpr std::size_t kBatchFolders = 64;
constexpr std::size_t kBatchEntries = 4096;
constexpr auto kBatchDelay = std::chrono::milliseconds(5);
// Open folders the reading thread keeps at most: the deepest ones, from which
// their sub-folders open by name. Shallower folders are let go and opened
// again when the walk comes back to them, so a deep tree needs no more
// descriptors than a shallow one.
constexpr std::size_t kKeptFolders = 32;
// With no descriptor left in the process even after letting its own go, the
// reading thread waits for one to come free, this often and this long.
constexpr int kDescriptorRetries = 50;
constexpr auto kDescriptorWait = std::chrono::milliseconds(2);
constexpr std::size_t kNoFolder = static_cast<std::size_t>(-1);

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

// One folder's listing on its way from the reading thread to the walk. The
// walk knows each folder by the length of its path and its name, which is
// all the two sides need to agree on (a whole path may be far longer than
// the listing).
struct Listing {
    std::size_t baseLength = 0;
    std::string name;
    std::optional<platform::FolderContents> contents; // empty: passed over
};

// Reads the folders of a walk ahead of it, on a thread of its own, in the very
// order in which the walk asks for them: depth first, a folder's sub-folders
// in the order the folder lists them. It makes the same decisions the walk
// would make on its own — a folder that cannot be read, lies on a
// pseudo-filesystem or was entered already is passed over — so the walk only
// consumes.
class FolderReadAhead {
public:
    FolderReadAhead(const platform::NativePath &root, std::string mask, bool recurse);
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead &) = delete;
    FolderReadAhead &operator=(const FolderReadAhead &) = delete;

    enum class Outcome { Entered, PassedOver, Abandoned };
    struct Next {
        Outcome outcome = Outcome::PassedOver;
        platform::FolderContents contents; // filled when Entered
    };

    // The next folder of the walk, which must be the one whose path is
    // `baseLength` bytes long (with its trailing separator) and ends in `name`
    // (empty for the root). While the listing is not ready yet,
    // `whileWaiting` runs every few milliseconds; when it returns false the
    // wait is abandoned.
    Next take(std::size_t baseLength, const std::string &name, const std::function<bool()> &whileWaiting);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace

// State shared by the walk and the reading thread. The thread holds it too,
// so a walk that ends early (Stop) never waits for a slow read to finish: the
// thread notices `abandoned` after its current read and goes away.
struct FolderReadAhead::Shared {
    std::string mask;
    bool recurse = true;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Listing> queue;
    std::size_t bufferedEntries = 0;
    bool abandoned = false;
    bool finished = false;

    // Reading thread only.
    std::unordered_set<platform::FolderId, platform::FolderIdHash> entered;
    platform::FilesystemTypeCache filesystems;

    // Reading thread only: listings read but not yet handed over. They are
    // handed over in batches, since waking the walk for every folder cost
    // more than reading the folder.
    std::vector<Listing> batch;
    std::size_t batchEntries = 0;
    std::chrono::steady_clock::time_point lastHandOver = std::chrono::steady_clock::now();

    // Reading thread only: the folders of the walk that still have
    // sub-folders to read, root first, and the path of the folder in hand.
    // Each folder is kept with its identity as first read, so that a folder
    // opened again is known to be the same one.
    struct Frame {
        std::size_t baseLength = 0;
        platform::FolderId id;
        platform::UniqueHandle fd; // let go (invalid) unless among the deepest few
        bool lost = false;         // could not be opened again: its sub-folders are passed over
        std::vector<std::string> subFolders;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    std::deque<std::size_t> kept; // frames holding a descriptor, shallowest first
    platform::NativePath path;

    bool publish(Listing listing)
    {
        batchEntries += listing.contents ? listing.contents->entries.size() : 0;
        batch.push_back(std::move(listing));
        const bool due = batch.size() >= kBatchFolders || batchEntries >= kBatchEntries ||
                         std::chrono::steady_clock::now() - lastHandOver >= kBatchDelay;
        return !due || handOver();
    }

    bool handOver()
    {
        lastHandOver = std::chrono::steady_clock::now();
        if (batch.empty())
            return !isAbandoned();
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return abandoned || bufferedEntries < kMaxBufferedEntries || queue.empty(); });
        if (abandoned)
            return false;
        const bool walkWasWaiting = queue.empty();
        for (Listing &listing : batch)
            queue.push_back(std::move(listing));
        bufferedEntries += batchEntries;
        batch.clear();
        batchEntries = 0;
        lock.unlock();
        if (walkWasWaiting)
            changed.notify_all();
        return true;
    }

    bool isAbandoned()
    {
        const std::lock_guard lock(mutex);
        return abandoned;
    }

    // Keeps the descriptor of frames[index], the deepest frame, letting the
    // shallowest kept ones go while there are more than the budget.
    void keep(std::size_t index)
    {
        kept.push_back(index);
        while (kept.size() > kKeptFolders) {
            frames[kept.front()].fd.reset();
            kept.pop_front();
        }
    }

    // Lets every kept descriptor go but that of frames[spare]; false when
    // there was none to let go.
    bool releaseKept(std::size_t spare)
    {
        bool released = false;
        std::deque<std::size_t> remaining;
        for (const std::size_t index : kept) {
            if (index == spare) {
                remaining.push_back(index);
            } else {
                frames[index].fd.reset();
                released = true;
            }
        }
        kept.swap(remaining);
        return released;
    }

    // Runs `attempt` (an open or a read) again while it fails for want of a
    // descriptor: first after letting the kept ones go (but frames[spare]'s),
    // then after short waits for others to come free. Running out of
    // descriptors never passes a folder over while some can be had.
    template <typename Attempt> auto withDescriptors(std::size_t spare, const Attempt &attempt)
    {
        auto result = attempt();
        for (int tries = 0; result.error.outOfHandles() && tries < kDescriptorRetries; ++tries) {
            if (!releaseKept(spare)) {
                if (isAbandoned())
                    break;
                std::this_thread::sleep_for(kDescriptorWait);
            }
            result = attempt();
        }
        return result;
    }

    // The descriptor of frames[index], the deepest frame; none when it cannot
    // be had. A descriptor let go is opened again by the path below the deepest
    // folder still open (or by the whole path), and kept only if it is still
    // the folder that was read.
    platform::NativeHandle descriptorOf(std::size_t index)
    {
        Frame &frame = frames[index];
        if (frame.fd.valid() || frame.lost)
            return frame.fd.get();
        const auto reopen = [this, &frame] {
            platform::NativeHandle base = platform::kWorkingFolder;
            std::size_t from = 0;
            if (!kept.empty()) {
                base = frames[kept.back()].fd.get();
                from = frames[kept.back()].baseLength;
            }
            return platform::openFolderAt(base, std::string_view(path).substr(from, frame.baseLength - from));
        };
        platform::OpenedFolder reopened = withDescriptors(kNoFolder, reopen);
        if (!reopened.valid() || platform::identityOf(reopened.handle.get()) != frame.id) {
            frame.lost = true;
            return platform::kNoHandle;
        }
        frame.fd = std::move(reopened.handle);
        keep(index);
        return frame.fd.get();
    }

    platform::UniqueHandle openSubFolder(std::size_t parent, const std::string &name)
    {
        const auto open = [this, parent, &name] {
            const platform::NativeHandle parentFd = descriptorOf(parent);
            if (!platform::isOpenHandle(parentFd))
                return platform::OpenedFolder{}; // passed over, not retried
            return platform::openFolderAt(parentFd, name);
        };
        return withDescriptors(parent, open).handle;
    }

    // Reads the folder open at `fd` (or passes it over when it could not be
    // opened), hands its listing to the walk and, when its sub-folders are
    // to be walked, makes it the deepest frame. False once the walk has been
    // abandoned.
    bool visit(platform::UniqueHandle fd, const std::string &name)
    {
        std::optional<platform::FolderContents> contents;
        if (fd.valid()) {
            const std::size_t parent = frames.empty() ? kNoFolder : frames.size() - 1;
            const auto read = [this, &fd] {
                return platform::readOpenFolder(
                    fd.get(), [this](const std::string &entry) { return MatchesMask(entry, mask); }, &filesystems);
            };
            contents = withDescriptors(parent, read).contents;
        }
        const bool enter =
            contents && !platform::isPseudoFilesystem(contents->filesystemType) && entered.insert(contents->id).second;
        Listing listing{path.size(), name, std::nullopt};
        if (!enter)
            return publish(std::move(listing));

        std::vector<std::string> subFolders;
        if (recurse) {
            for (const platform::FolderEntry &entry : contents->entries) {
                if (IsWalkedSubFolder(entry))
                    subFolders.push_back(entry.name);
            }
        }
        const platform::FolderId id = contents->id;
        listing.contents = std::move(contents);
        if (!publish(std::move(listing)))
            return false;
        if (!subFolders.empty()) {
            frames.push_back(Frame{path.size(), id, std::move(fd), false, std::move(subFolders), 0});
            keep(frames.size() - 1);
        }
        return true;
    }

    // Done with the deepest frame. Its parent, if it let its descriptor go
    // and has sub-folders left, is opened again through ".." while the child
    // is still open: one step, however deep the tree.
    void leaveFolder()
    {
        const std::size_t child = frames.size() - 1;
        if (child > 0) {
            Frame &parent = frames[child - 1];
            if (!parent.fd.valid() && !parent.lost && parent.next < parent.subFolders.size() &&
                frames[child].fd.valid()) {
                platform::OpenedFolder up = platform::openFolderAt(frames[child].fd.get(), "..");
                if (up.valid() && platform::identityOf(up.handle.get()) == parent.id)
                    parent.fd = std::move(up.handle);
            }
        }
        if (!kept.empty() && kept.back() == child)
            kept.pop_back();
        frames.pop_back();
        if (!frames.empty()) {
            if (frames.back().fd.valid() && (kept.empty() || kept.back() != child - 1))
                keep(child - 1);
            path.resize(frames.back().baseLength);
        }
    }

    bool walk()
    {
        platform::OpenedFolder root =
            withDescriptors(kNoFolder, [this] { return platform::openFolderAt(platform::kWorkingFolder, path); });
        if (!visit(std::move(root.handle), {}))
            return false;
        while (!frames.empty()) {
            const std::size_t top = frames.size() - 1;
            if (frames[top].next == frames[top].subFolders.size()) {
                leaveFolder();
                continue;
            }
            const std::string name = std::move(frames[top].subFolders[frames[top].next++]);
            path.append(name).push_back(platform::kPathSeparator);
            if (!visit(openSubFolder(top, name), name))
                return false;
            if (frames.size() - 1 == top)
                path.resize(frames[top].baseLength);
        }
        return true;
    }

    void run(const platform::NativePath &root)
    {
        path = root;
        if (walk())
            handOver();
        kept.clear();
        frames.clear();
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
    }
};

FolderReadAhead::FolderReadAhead(const platform::NativePath &root, std::string mask, bool recurse)
    : shared_(std::make_shared<Shared>())
{
    shared_->mask = std::move(mask);
    shared_->recurse = recurse;
    std::thread([shared = shared_, base = platform::withTrailingSlash(root)] { shared->run(base); }).detach();
}

FolderReadAhead::~FolderReadAhead()
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
        shared_->queue.clear();
    }
    shared_->changed.notify_all();
}

FolderReadAhead::Next FolderReadAhead::take(std::size_t baseLength, const std::string &name,
                                            const std::function<bool()> &whileWaiting)
{
    std::unique_lock lock(shared_->mutex);
    while (shared_->queue.empty()) {
        if (shared_->finished)
            return {Outcome::PassedOver, {}};
        if (!shared_->changed.wait_for(lock, kWaitSlice,
                                       [this] { return !shared_->queue.empty() || shared_->finished; })) {
            lock.unlock();
            const bool keepWaiting = whileWaiting();
            lock.lock();
            if (!keepWaiting)
                return {Outcome::Abandoned, {}};
        }
    }
    Listing listing = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    // Only a full queue keeps the reading thread waiting.
    const bool readerMayWait = shared_->bufferedEntries >= kMaxBufferedEntries;
    if (listing.contents)
        shared_->bufferedEntries -= listing.contents->entries.size();
    lock.unlock();
    if (readerMayWait)
        shared_->changed.notify_all();

    if (listing.baseLength != baseLength || listing.name != name) // cannot happen while both sides walk alike
        return {Outcome::PassedOver, {}};
    if (!listing.contents)
        return {Outcome::PassedOver, {}};
    return {Outcome::Entered, std::move(*listing.contents)};
}

namespace {

// The walk proper, consuming the listings in order. Each folder whose
// sub-folders are still being walked is a frame on an explicit stack, so
// neither the call stack nor the path strings grow with the depth: the one
// path in hand is cut back to a frame's length when the walk returns to it.
class Walk {
public:
    Walk(const platform::NativePath &folder, const std::string &mask, bool recurse, const WalkHooks &hooks)
        : readAhead_(folder, mask, recurse)
        , mask_(mask)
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
            // hidden nor system, files and folders alike.
            while (top.next < top.entries.size() && (top.entries[top.next].hidden || top.entries[top.next].system))
                ++top.next;
            if (top.next == top.entries.size()) {
                leave();
                continue;
            }
            const platform::FolderEntry &entry = top.entries[top.next++];
            hooks_.pumpEvents();
            if (hooks_.stopRequested()) {
                leave();
                continue;
            }
            hooks_.betweenEntries();
            if (IsWalkedSubFolder(entry)) {
                const std::size_t depth = frames_.size();
                const std::string name = entry.name;
                path_.append(name).push_back(platform::kPathSeparator);
                enter(name);
                if (frames_.size() == depth)
                    path_.resize(frames_.back().baseLength);
            }
        }
    }

private:
    struct Frame {
        std::size_t baseLength = 0;
        std::vector<platform::FolderEntry> entries;
        std::size_t next = 0;
    };

    // The folder whose path is in hand: reports its matching files, then, if
    // the walk goes below it, makes it the deepest frame.
    void enter(const std::string &name)
    {
        if (hooks_.stopRequested())
            return;
        // While a listing is still on its way from the disk, events are
        // handled and Stop is heard.
        FolderReadAhead::Next next = readAhead_.take(path_.size(), name, [this] {
            hooks_.pumpEvents();
            return !hooks_.stopRequested();
        });
        if (next.outcome != FolderReadAhead::Outcome::Entered)
            return;
        platform::FolderContents &contents = next.contents;
        for (const platform::FolderEntry &entry : contents.entries) {
            if (entry.isFolder || !MatchesMask(entry.name, mask_))
                continue;
            hooks_.pumpEvents();
            if (hooks_.stopRequested())
                break;
            hooks_.betweenEntries();
            hooks_.onFile(FoundFile{{path_ + entry.name, contents.id, entry.identity}, entry.size});
        }
        if (recurse_)
            frames_.push_back(Frame{path_.size(), std::move(contents.entries), 0});
    }

    void leave()
    {
        frames_.pop_back();
        if (!frames_.empty())
            path_.resize(frames_.back().baseLength);
    }

    FolderReadAhead readAhead_;
    const std::string &mask_;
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
