#include "FolderScan.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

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

// State shared by the walk and the reading thread. The thread holds it too,
// so a walk that ends early (Stop) never waits for a slow read to finish: the
// thread notices `abandoned` after its current read and goes away.
struct FolderReadAhead::Shared {
    struct Item {
        platform::NativePath base;
        std::optional<platform::FolderContents> contents; // empty: passed over
    };

    std::string mask;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> queue;
    std::size_t bufferedEntries = 0;
    bool abandoned = false;
    bool finished = false;

    // Reading thread only.
    std::unordered_set<platform::FolderId, platform::FolderIdHash> entered;
    platform::FilesystemTypeCache filesystems;

    // Reading thread only: listings read but not yet handed over. They are
    // handed over in batches, since waking the walk for every folder cost
    // more than reading the folder.
    std::vector<Item> batch;
    std::size_t batchEntries = 0;
    std::chrono::steady_clock::time_point lastHandOver = std::chrono::steady_clock::now();

    bool publish(Item item)
    {
        batchEntries += item.contents ? item.contents->entries.size() : 0;
        batch.push_back(std::move(item));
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
        for (Item &item : batch)
            queue.push_back(std::move(item));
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

    // Depth first, publishing each folder before its sub-folders. A folder is
    // opened by its name under its parent, which stays open meanwhile; by its
    // whole path where that fails (too many folders open, say). Returns false
    // once the walk has been abandoned.
    bool visit(const platform::NativePath &base, const platform::OpenFolder *parent, const std::string &name)
    {
        std::unique_ptr<platform::OpenFolder> folder = parent != nullptr ? parent->openSubFolder(name) : nullptr;
        if (!folder)
            folder = platform::OpenFolder::open(base);
        auto contents =
            folder ? folder->read([this](const std::string &entry) { return MatchesMask(entry, mask); }, &filesystems)
                   : std::nullopt;
        const bool enter =
            contents && !platform::isPseudoFilesystem(contents->filesystemType) && entered.insert(contents->id).second;
        if (!enter)
            return publish(Item{base, std::nullopt});

        std::vector<std::string> subFolders;
        for (const platform::FolderEntry &entry : contents->entries) {
            if (IsWalkedSubFolder(entry))
                subFolders.push_back(entry.name);
        }
        if (!publish(Item{base, std::move(contents)}))
            return false;
        for (const std::string &subFolder : subFolders) {
            if (!visit(base + subFolder + "/", folder.get(), subFolder))
                return false;
        }
        return true;
    }

    void run(const platform::NativePath &root)
    {
        if (visit(root, nullptr, {}))
            handOver();
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
    }
};

FolderReadAhead::FolderReadAhead(const platform::NativePath &root, std::string mask)
    : shared_(std::make_shared<Shared>())
{
    shared_->mask = std::move(mask);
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

FolderReadAhead::Next FolderReadAhead::take(const platform::NativePath &base, const std::function<bool()> &whileWaiting)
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
    Shared::Item item = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    // Only a full queue keeps the reading thread waiting.
    const bool readerMayWait = shared_->bufferedEntries >= kMaxBufferedEntries;
    if (item.contents)
        shared_->bufferedEntries -= item.contents->entries.size();
    lock.unlock();
    if (readerMayWait)
        shared_->changed.notify_all();

    if (item.base != base) // cannot happen while both sides walk alike
        return {Outcome::PassedOver, {}};
    if (!item.contents)
        return {Outcome::PassedOver, {}};
    return {Outcome::Entered, std::move(*item.contents)};
}

namespace {

void walk(FolderReadAhead &readAhead, const platform::NativePath &folder, const std::string &mask,
          const std::function<void(const platform::NativePath &, std::uint64_t)> &onFile)
{
    const platform::NativePath base = platform::withTrailingSlash(folder);
    FolderReadAhead::Next next = readAhead.take(base, [] { return true; });
    if (next.outcome != FolderReadAhead::Outcome::Entered)
        return;
    for (const platform::FolderEntry &entry : next.contents.entries) {
        if (!entry.isFolder && MatchesMask(entry.name, mask))
            onFile(base + entry.name, entry.size);
    }
    for (const platform::FolderEntry &entry : next.contents.entries) {
        if (IsWalkedSubFolder(entry))
            walk(readAhead, base + entry.name, mask, onFile);
    }
}

} // namespace

void WalkTree(const platform::NativePath &folder, const std::string &mask,
              const std::function<void(const platform::NativePath &, std::uint64_t)> &onFile)
{
    FolderReadAhead readAhead(folder, mask);
    walk(readAhead, folder, mask, onFile);
}
