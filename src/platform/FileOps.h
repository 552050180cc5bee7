#pragma once
// The file operations of the Delete command and the wipe, each on a listed file held open by a checked handle.

#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

// The file operations of the Delete command and the wipe. A listed file is
// reached once: its folder is opened and checked to be the folder the scan
// listed it in, and the file is opened as itself (never for its data, a link
// as a link) and checked to be the file the scan listed. Every later step
// acts through that handle, or on the file's name only after seeing that the
// name still holds what the handle holds. None of them ever replaces, or
// writes into, another file: moves refuse to replace, the data is opened only
// through the checked handle, and a removal removes one name.
namespace platform {

// How one step on a held file ended. Not done and no error: the file's name
// no longer holds it (another program moved it away or put something else
// there), and nothing was done.
struct StepResult {
    bool done = false;
    SystemError error;
    static StepResult success() { return {true, {}}; }
    static StepResult failure(SystemError error) { return {false, error}; }
    static StepResult nameLost() { return {}; }
};

// A regular file open for reading and writing that no other program reads or
// writes meanwhile (an exclusive lock on Linux, no sharing of reads and
// writes on Windows). Closed (and so released) with the object.
class ExclusiveFile {
public:
    ExclusiveFile() = default;

    bool isOpen() const { return handle_.valid(); }
    // The file's length in bytes (64 bits); nothing when it cannot be read.
    std::optional<std::uint64_t> size() const;
    // True when the file is also reachable under another name (hard link), so
    // that writing into it would change what that name holds too.
    bool hasOtherNames() const;
    // The stretch of stored data that begins at or after `offset`: its start
    // and end, or nothing when only holes follow. Where the filesystem cannot
    // tell holes apart, all the rest of the file is data.
    struct DataRun {
        std::uint64_t start;
        std::uint64_t end;
    };
    std::optional<DataRun> nextData(std::uint64_t offset, std::uint64_t length) const;
    // Writes all the bytes at the offset; the system's reason when it refused
    // any of them.
    SystemError writeAt(std::uint64_t offset, std::span<const unsigned char> bytes);
    // Makes what was written reach the disk (fsync, FlushFileBuffers); the
    // system's reason when it did not.
    SystemError flushToDisk();
    void close() { handle_.reset(); }

private:
    friend class HeldFile;
    explicit ExclusiveFile(UniqueHandle handle)
        : handle_(std::move(handle))
    {}
    UniqueHandle handle_;
};

// The permissions and DOS bits a held file had before they were cleared for
// its removal; put back through the file's own handle when the object ends,
// so that a file that stays keeps them, whatever name it bears by then.
class ClearedAttributes {
public:
    ClearedAttributes();
    ClearedAttributes(ClearedAttributes &&other) noexcept;
    ClearedAttributes &operator=(ClearedAttributes &&) = delete;
    ClearedAttributes(const ClearedAttributes &) = delete;
    ClearedAttributes &operator=(const ClearedAttributes &) = delete;
    ~ClearedAttributes();

    // What was changed, and the handle to put it back through; the system's
    // own.
    struct Saved;

private:
    friend class HeldFile;
    std::unique_ptr<Saved> saved_; // null when nothing was changed
};

// A listed file held open as itself, with the folder it bears a name in.
// The handle never reads or writes the file's data and does not follow a
// link, so reaching a device, a pipe or a link does nothing to it. While the
// handle is open the system gives the file's identity to no other file, so
// comparing a name's identity with the held one tells exactly whether the
// name still holds this file.
class HeldFile {
public:
    HeldFile() = default;
    // Opens `name` in the open folder as itself and holds it, keeping the
    // folder's handle with it. Not held, and the system's reason in `error`,
    // when the name cannot be opened so (notFound() when it is not there).
    static HeldFile open(UniqueHandle folder, const NativePath &name, SystemError &error);
    HeldFile(HeldFile &&) noexcept = default;
    HeldFile &operator=(HeldFile &&) noexcept = default;
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    ~HeldFile() = default;

    bool isHeld() const { return file_.valid(); }
    // The folder it is in now, and the name it bears there.
    NativeHandle folder() const { return at_; }
    const NativePath &name() const { return name_; }
    const FileIdentity &identity() const { return identity_; }
    // When it last changed in any way (its status-change time when it was
    // opened), in the system's own units; 0 where the system keeps none.
    std::uint64_t changed() const { return changed_; }
    // A regular file (not a link, a folder, a device or a pipe).
    bool isRegular() const { return kind_ == Kind::Regular; }
    bool isFolder() const { return kind_ == Kind::Folder; }

    // True while its name in its folder holds it.
    bool atItsName() const;

    // Moves it to the name `to` in its folder, or in the open folder
    // `toFolder` on the same filesystem (which the caller keeps open while
    // this object is used), without ever replacing anything: nameTaken()
    // when `to` is taken. Nothing is moved unless its name holds it; should
    // another file have slipped under the name meanwhile, that file is moved
    // back. On success it bears the new name.
    StepResult moveTo(const NativePath &to);
    StepResult moveTo(NativeHandle toFolder, const NativePath &to);

    // Opens its data for reading and writing through the held handle, for
    // the wipe: only a regular file with no other program holding it, and
    // only the very file held, whatever its name holds by then. A closed
    // object when it cannot be opened so.
    ExclusiveFile openForOverwrite() const;

    // Clears the read-only, hidden and system bits where the filesystem keeps
    // DOS attributes, and gives the owner write permission, through the held
    // handle. A link is left as it is (its target is not touched), and so is a
    // file with more than one name, whose other names would see the change.
    // Failures are ignored.
    ClearedAttributes clearAttributes() const;

    // Removes its name (a link as a link; never a folder) while the name
    // holds it. Between the last look and the removal only a program that may
    // itself change the folder could put another file under the name.
    StepResult remove();

private:
    enum class Kind { Other, Regular, Folder };
    UniqueHandle folderHandle_; // the folder it was reached in, owned
    NativeHandle at_ = kNoHandle;
    NativePath name_;
    UniqueHandle file_;
    FileIdentity identity_;
    std::uint64_t changed_ = 0;
    Kind kind_ = Kind::Other;
};

// Where a listed file stands when the Delete command reaches it.
enum class ListedFileState {
    Reached,    // held: its folder and the file under its name are the ones the scan listed
    Gone,       // its folder, or its name in it, no longer exists
    NotReached, // the path now leads to another folder or another file, or cannot be read
};
struct ReachedFile {
    ListedFileState state = ListedFileState::NotReached;
    HeldFile file;
    SystemError error; // not reached: the system's reason, or none when another folder or file is there now
};

// Opens the folder of a listed file (links followed, any path length) and
// checks it against the folder the scan saw, then opens the name in it as
// itself and checks that it holds the file the scan listed (see
// isListedFile). A listing without identities (a plain path) takes what the
// path names now; a folder found under the name is never reached.
ReachedFile reachListedFile(const ListedFile &listed);

// The existence test that decides a row's status: true while the path names
// something that is not a folder, links followed (a link to a file counts),
// whichever file it is. Not found, a name on the way that is no folder and a
// name too long count as gone; any other failure to look counts as existing
// while the folder still lists the name. Paths of any length are looked at.
bool pathNamesFile(const NativePath &path);

// Renames the whole path `from` to `to` without ever replacing anything.
// Where the filesystem has no atomic no-replace rename, a hard link under the
// new name followed by removal of the old one serves. No error on success,
// else the system's reason (nameTaken() when `to` is taken).
SystemError moveNoReplace(const NativePath &from, const NativePath &to);

// Tests watch the writes and flushes of ExclusiveFile through this hook, to
// check their order, offsets, sizes and bytes. An empty function removes it.
enum class FileEvent { Write, Flush };
using FileEventObserver =
    std::function<void(FileEvent event, std::uint64_t offset, std::span<const unsigned char> bytes)>;
void observeFileEventsForTesting(FileEventObserver observer);

// Tests make writes of ExclusiveFile fail, as a full or failing disk would,
// through this hook: it sees each write's offset and length and returns 0 to
// let the write through, or the system's error code (ENOSPC, EIO, ... on
// Linux) to fail it with before a byte is written. An empty function removes it.
using WriteFaultInjector = std::function<int(std::uint64_t offset, std::size_t length)>;
void injectWriteFaultsForTesting(WriteFaultInjector injector);

// Tests make removals of HeldFile::remove fail through this hook: it sees the
// name and returns 0 to let the removal through, or the system's error code to
// fail it with. An empty function removes it.
using DeleteFaultInjector = std::function<int(const NativePath &name)>;
void injectDeleteFaultsForTesting(DeleteFaultInjector injector);

} // namespace platform
