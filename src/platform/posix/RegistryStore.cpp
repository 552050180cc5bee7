// The settings store file: where it lives, its lock, its atomic replacement and the parsed copy kept between calls.

#include "platform/RegistryStore.h"

#include "platform/FolderHandle.h"

#include "platform/FileOps.h"

#include "platform/UniqueHandle.h"
#include "platform/posix/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace platform {

using registry::RegistryDocument;
using registry::RegistryKey;

namespace {

// Larger files are not read: no store of a handful of settings comes near,
// and reading an arbitrary large file into memory is not worth the risk.
constexpr std::size_t kMaxStoreSize = std::size_t{16} * 1024 * 1024;

constexpr const char *kStoreFolderName = "Norvasel";
constexpr const char *kStoreFileName = "Kestrune.reg";
constexpr auto kLockRetry = std::chrono::milliseconds(2);
constexpr auto kMaxContendedLockWait = std::chrono::seconds(10);

bool isAbsolute(const char *path)
{
    return path != nullptr && path[0] == '/';
}

NativePath homeFolder()
{
    if (const char *home = std::getenv("HOME"); isAbsolute(home))
        return home;
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384, '\0');
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        isAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

NativePath configFolder()
{
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); isAbsolute(config))
        return withTrailingSlash(config);
    const NativePath home = homeFolder();
    return home.empty() ? NativePath{} : withTrailingSlash(home) + ".config/";
}

// Closes now; false when the close reported an error (a late write error on
// some filesystems).
bool closeReportingErrors(UniqueHandle &fd)
{
    return ::close(fd.release()) == 0;
}

// Creates the folder and any missing parents, each readable by the user alone
// (0700, as the XDG base directory rules ask for the configuration folder).
bool ensureFolder(const NativePath &folder)
{
    NativePath path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (folderExists(path))
        return true;
    const NativePath parent = folderPart(path);
    if (parent.empty() || !ensureFolder(parent))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && folderExists(path));
}

// A small text file of the kernel's, read with stdio and closed on every way
// out.
using OpenedFile = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The process holding a lock on the file open as `fd`, from /proc/locks
// (lines such as "1: FLOCK  ADVISORY  WRITE 4711 08:02:1312 0 EOF"); 0 when
// it cannot be told, for instance from inside another PID namespace.
long lockHolder(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return 0;
    char identity[64];
    std::snprintf(identity, sizeof identity, "%02x:%02x:%llu", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    const OpenedFile locks(std::fopen("/proc/locks", "re"), &std::fclose);
    if (!locks)
        return 0;
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks.get()) != nullptr) {
        char kind[16], mode[16], access[16], file[64];
        long pid = 0;
        // Waiting requests are listed as "1: -> FLOCK ..." and do not match.
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %63s", kind, mode, access, &pid, file) == 5 &&
            std::strcmp(kind, "->") != 0 && std::strcmp(file, identity) == 0)
            holder = pid;
    }
    return holder;
}

std::string processName(long pid)
{
    const OpenedFile comm(std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re"), &std::fclose);
    char text[64] = {};
    if (!comm || std::fgets(text, sizeof text, comm.get()) == nullptr)
        return {};
    std::string name = text;
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    return name;
}

// What changes at every write of the store: each write puts a new file in
// place, and an edit in place changes the time of the last change.
using StoreVersion = FileVersion;

// The exclusive lock of the store, kept on a file of its own beside it: the
// store file itself is replaced on every write, so a lock on it would guard
// the old file only. The lock file is never removed, which would open a gap
// between two holders.
//
// Waits up to `wait` for another holder to let go. While the store keeps
// changing, other copies of the program are writing in turn rather than one
// holding on, and the wait starts afresh, up to kMaxContendedLockWait: a
// polling waiter can lose the lock to busy writers many times in a row.
std::optional<UniqueHandle> lockStore(const NativePath &storePath, std::chrono::milliseconds wait,
                                      std::optional<StoreBusy> *busy)
{
    const NativePath lockPath = storePath + ".lock";
    UniqueHandle lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid())
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + wait;
    StoreVersion seen = StoreVersion::of(storePath);
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // A filesystem without locks still keeps settings, only unguarded.
        if (errno != EWOULDBLOCK)
            return lock;
        const auto now = std::chrono::steady_clock::now();
        if (const StoreVersion current = StoreVersion::of(storePath); !(current == seen)) {
            seen = current;
            deadline = std::min(now + wait, start + kMaxContendedLockWait);
        }
        if (now >= deadline) {
            if (busy != nullptr) {
                const long holder = lockHolder(lock.get());
                *busy = StoreBusy{EWOULDBLOCK, holder, holder != 0 ? processName(holder) : std::string()};
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    return lock;
}

// Every write of the store counts one up in its lock file, under the lock.
// Another process's write can leave a file of the same size and inode (freed
// and taken again) within one tick of a coarse file clock; the count still
// tells it apart. 0 where the lock file cannot carry it.
std::uint64_t storeWriteCount(int lockFd)
{
    std::uint64_t count = 0;
    return ::pread(lockFd, &count, sizeof count, 0) == static_cast<ssize_t>(sizeof count) ? count : 0;
}

void countStoreWrite(int lockFd)
{
    const std::uint64_t count = storeWriteCount(lockFd) + 1;
    static_cast<void>(::pwrite(lockFd, &count, sizeof count, 0));
}

// The store as this process last read or wrote it. Every opening reads the
// store afresh under the lock, but while the file is the same one, unchanged,
// its parsed document is taken from here: a large store would otherwise be
// parsed again at every call.
struct ParsedStore {
    NativePath path;
    StoreVersion version;
    std::uint64_t writeCount = 0;
    std::shared_ptr<const RegistryDocument> document;
};

ParsedStore &lastParsedStore()
{
    static ParsedStore store;
    return store;
}

void rememberParsedStore(const NativePath &path, const StoreVersion &version, std::uint64_t writeCount,
                         std::shared_ptr<const RegistryDocument> document)
{
    lastParsedStore() = ParsedStore{path, version, writeCount, std::move(document)};
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0)
            errno = ENOSPC;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Keeps a store that could not be parsed as Kestrune.reg.bad, or .bad.1,
// .bad.2, ... when older ones are there, so that nothing the user wrote is
// lost when a fresh store takes its place.
bool keepDamagedStoreAside(const NativePath &storePath)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        NativePath target = storePath + ".bad";
        if (attempt > 0)
            target += "." + std::to_string(attempt);
        const SystemError error = moveNoReplace(storePath, target);
        if (!error)
            return true;
        if (!error.nameTaken())
            return false;
    }
    return false;
}

void syncFolder(const NativePath &folder)
{
    // Makes the rename itself durable; some filesystems cannot sync a folder,
    // and the new store is in place either way.
    const UniqueHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.valid())
        ::fsync(handle.get());
}

std::function<void(StoreWriteStep)> &storeWriteObserver()
{
    static std::function<void(StoreWriteStep)> observer;
    return observer;
}

void reportStoreWriteStep(StoreWriteStep step)
{
    if (const auto &observer = storeWriteObserver())
        observer(step);
}

// The file that a write of `path` must replace: `path` itself, or, when it is
// a symbolic link (a user keeping the store with other dotfiles), the file
// the chain of links ends at, whether or not that exists yet. Nullopt when
// the chain cannot be followed (a loop, an unreadable folder).
std::optional<NativePath> linkTarget(NativePath path)
{
    constexpr int kMaxLinks = 40; // as the kernel's own limit on a path
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : folderPart(path) + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Puts `bytes` in place of the file at `storePath` through a temporary file
// in the same folder. 0, or the system's reason for the failure.
int replaceFile(const NativePath &folder, const NativePath &storePath, std::string_view bytes, bool keepOldAside)
{
    errno = 0;
    NativePath temporaryPath = storePath + ".XXXXXX";
    UniqueHandle temporary(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (!temporary.valid())
        return errno;
    const bool written = ::fchmod(temporary.get(), 0600) == 0 && writeAll(temporary.get(), bytes) &&
                         ::fsync(temporary.get()) == 0 && closeReportingErrors(temporary);
    if (written)
        reportStoreWriteStep(StoreWriteStep::TemporaryWritten);
    if (!written || (keepOldAside && !keepDamagedStoreAside(storePath)) ||
        ::rename(temporaryPath.c_str(), storePath.c_str()) != 0) {
        const int error = errno != 0 ? errno : EIO;
        ::unlink(temporaryPath.c_str());
        return error;
    }
    reportStoreWriteStep(StoreWriteStep::Renamed);
    syncFolder(folder);
    return 0;
}

// Puts `bytes` in place of the store so that a crash or a full disk at any
// moment leaves either the old store or the new one, never a mixture. A store
// that is a link stays a link: the file it leads to is replaced, by a
// temporary file in that file's own folder. 0, or the system's reason.
int replaceStore(const NativePath &linkPath, std::string_view bytes, bool keepOldAside)
{
    const std::optional<NativePath> storePath = linkTarget(linkPath);
    if (!storePath)
        return errno != 0 ? errno : ELOOP;
    return replaceFile(folderPart(*storePath), *storePath, bytes, keepOldAside);
}

} // namespace

void observeStoreWritesForTesting(std::function<void(StoreWriteStep)> observer)
{
    storeWriteObserver() = std::move(observer);
}

NativePath registryStorePath()
{
    const NativePath config = configFolder();
    return config.empty() ? NativePath{} : config + kStoreFolderName + "/" + kStoreFileName;
}

struct RegistryKeyHandle::State {
    NativePath folder;
    NativePath storePath;
    UniqueHandle lock;
    std::shared_ptr<const RegistryDocument> document;
    std::string keyPath;
    // The file on disk could not be parsed: it is shown as holding nothing,
    // and the first write keeps it aside.
    bool damaged = false;
};

RegistryKeyHandle::RegistryKeyHandle(std::unique_ptr<State> state)
    : state_(std::move(state))
{}

RegistryKeyHandle::~RegistryKeyHandle() = default;

std::unique_ptr<RegistryKeyHandle> RegistryKeyHandle::open(std::string_view keyPath, std::chrono::milliseconds lockWait,
                                                           std::optional<StoreBusy> *busy)
{
    if (busy != nullptr)
        busy->reset();
    auto state = std::make_unique<State>();
    state->storePath = registryStorePath();
    if (state->storePath.empty())
        return nullptr;
    state->folder = folderPart(state->storePath);
    state->keyPath = keyPath;

    // Full access, as the settings are opened for: a store the user may not
    // change counts as a key that cannot be opened.
    if (!ensureFolder(state->folder) || ::access(state->folder.c_str(), W_OK | X_OK) != 0)
        return nullptr;
    auto lock = lockStore(state->storePath, lockWait, busy);
    if (!lock)
        return nullptr;
    state->lock = std::move(*lock);

    const ParsedStore &cached = lastParsedStore();
    const std::uint64_t writeCount = storeWriteCount(state->lock.get());
    const bool cacheFits =
        cached.path == state->storePath && cached.writeCount == writeCount && cached.document->find(keyPath) != nullptr;
    const StoreVersion cachedVersion = cacheFits ? cached.version : StoreVersion{};
    // Following a link is the user's own choice of where to keep the store;
    // anything but a regular file at the path (a folder, a pipe) makes it
    // unreadable.
    FileReadResult read = readRegularFile(state->storePath, kMaxStoreSize, [&cachedVersion](const StoreVersion &found) {
        return cachedVersion.known() && found == cachedVersion;
    });
    const FileRead outcome = read.outcome;
    StoreVersion version = read.version;
    if (outcome == FileRead::Unreadable)
        return nullptr;
    if (outcome != FileRead::Absent && ::access(state->storePath.c_str(), R_OK | W_OK) != 0)
        return nullptr;
    if (outcome == FileRead::Unchanged) {
        state->document = cached.document;
        return std::unique_ptr<RegistryKeyHandle>(new RegistryKeyHandle(std::move(state)));
    }

    std::optional<RegistryDocument> parsed;
    if (outcome == FileRead::Read)
        parsed = registry::parseRegistryFile(read.bytes);
    else if (outcome == FileRead::Absent)
        parsed.emplace();
    if (!parsed) {
        state->damaged = true;
        state->document = std::make_shared<const RegistryDocument>();
        return std::unique_ptr<RegistryKeyHandle>(new RegistryKeyHandle(std::move(state)));
    }

    if (outcome == FileRead::Absent || parsed->find(keyPath) == nullptr) {
        parsed->findOrAdd(keyPath);
        if (replaceStore(state->storePath, registry::formatRegistryFile(*parsed), false) != 0)
            return nullptr;
        countStoreWrite(state->lock.get());
        version = StoreVersion::of(state->storePath);
    }
    state->document = std::make_shared<const RegistryDocument>(std::move(*parsed));
    rememberParsedStore(state->storePath, version, storeWriteCount(state->lock.get()), state->document);
    return std::unique_ptr<RegistryKeyHandle>(new RegistryKeyHandle(std::move(state)));
}

const RegistryValue *RegistryKeyHandle::value(std::string_view name) const
{
    if (state_->damaged)
        return nullptr;
    const RegistryKey *key = state_->document->find(state_->keyPath);
    return key == nullptr ? nullptr : key->find(name);
}

StoreWriteResult RegistryKeyHandle::setValue(RegistryValue value)
{
    if (!registry::isWritableValueName(value.name))
        return {EINVAL};
    auto updated = std::make_shared<RegistryDocument>(*state_->document);
    updated->findOrAdd(state_->keyPath).set(std::move(value));
    if (const int error = replaceStore(state_->storePath, registry::formatRegistryFile(*updated), state_->damaged))
        return {error};
    state_->document = std::move(updated);
    state_->damaged = false;
    countStoreWrite(state_->lock.get());
    rememberParsedStore(state_->storePath, StoreVersion::of(state_->storePath), storeWriteCount(state_->lock.get()),
                        state_->document);
    return {};
}

} // namespace platform
