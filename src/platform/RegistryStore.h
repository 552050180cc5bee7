#pragma once
// The settings store: one registry-format file, opened a key at a time under a lock and replaced atomically.

#include "platform/Paths.h"
#include "text/RegistryText.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The file's format is text/RegistryText.h; this is the file itself: where it
// lives, who may write it at a time, and how a write replaces it.
//
// On Windows the store is the registry itself (HKEY_CURRENT_USER), whose
// calls are atomic and serialised by the system: there is no file, no lock
// and no wait, registryStorePath() names the key, the store is never busy,
// and a failed write carries the Windows error code where the file store
// gives errno.
namespace platform {

using registry::RegistryValue;

// The store file: $XDG_CONFIG_HOME/Norvasel/Kestrune.reg, with ~/.config in
// place of XDG_CONFIG_HOME when that is unset, empty or not absolute. Empty
// when no home folder is known.
NativePath registryStorePath();

// Tests stop a store write at one of its steps through this hook, to check
// what a crash at that moment leaves on disk: the new store complete in its
// temporary file but not yet renamed over the old one, or just renamed. An
// empty function removes it.
enum class StoreWriteStep { TemporaryWritten, Renamed };
void observeStoreWritesForTesting(std::function<void(StoreWriteStep)> observer);

// Another running program holding the store's lock: the one reason a key
// cannot be opened that passes by itself, and so the one the user is told of.
// Every other reason (no home folder, a store the user may not change) gives
// the defaults silently.
struct StoreBusy {
    int error = 0;          // the system's reason (errno)
    long holderPid = 0;     // the process holding the lock; 0 when unknown
    std::string holderName; // its name, when known
};

// The outcome of a write of the store: the system's reason (errno) when it
// failed, EINVAL for a value name the file cannot carry.
struct StoreWriteResult {
    int error = 0;
    [[nodiscard]] bool ok() const { return error == 0; }
};

// How long opening a key waits for another program to let go of the store.
inline constexpr std::chrono::milliseconds kStoreLockWait{1000};

// One opening of a key in the store, held for a single operation. While it
// lives it holds an exclusive lock on the store (a lock file beside it), so
// that another running copy of the program cannot slip a write in between
// this handle's read and its write. Every handle looks at the file afresh;
// while it is the same file, unchanged since this process last read or wrote
// it, the document parsed then serves again.
class RegistryKeyHandle {
public:
    // Opens the key with full access, creating the store's folder (0700), the
    // file (0600) and the key when they are missing. Null when the key can be
    // neither opened nor created: no home folder, a folder that cannot be
    // created, a store or folder the user may not read and write, or the lock
    // not obtained within `lockWait`; `busy`, when given, is then set when
    // the lock was the reason, and reset otherwise.
    //
    // A store file that cannot be parsed opens as a key without values and is
    // left untouched until the first write, which keeps it aside as
    // Kestrune.reg.bad (or .bad.1, .bad.2, ... when older ones exist).
    static std::unique_ptr<RegistryKeyHandle> open(std::string_view keyPath,
                                                   std::chrono::milliseconds lockWait = kStoreLockWait,
                                                   std::optional<StoreBusy> *busy = nullptr);

    ~RegistryKeyHandle();
    RegistryKeyHandle(const RegistryKeyHandle &) = delete;
    RegistryKeyHandle &operator=(const RegistryKeyHandle &) = delete;

    // The stored value of that name, or null when there is none.
    [[nodiscard]] const RegistryValue *value(std::string_view name) const;

    // Stores the value and replaces the store file atomically (a temporary
    // file in the same folder, flushed, renamed over the old one). A store
    // that is a symbolic link stays one: the file it leads to is replaced (or
    // made, for a link to nothing yet), in that file's own folder. When the
    // new file could not be written, the old store is left whole and the
    // result carries the system's reason.
    [[nodiscard]] StoreWriteResult setValue(RegistryValue value);

private:
    struct State;
    explicit RegistryKeyHandle(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace platform
