#pragma once
// File operations of the Delete command and the wipe, each on one name in a folder held open.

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

// The file operations of the Delete command and the wipe. Each acts on one
// name in a folder that is held open, never on a path resolved anew, and on
// the file only while that name still holds the file it was given (device and
// inode, or volume and file index). None of them ever replaces, or writes into, another file: renames
// refuse to replace, opens refuse links, and deletes remove one name.
namespace platform {

// What a name in an open folder holds, links not followed (lstat; on Windows
// the name opened as a reparse point).
struct EntryLook {
    SystemError error; // none when found; notFound() only when the folder has no such name
    FileIdentity identity;
    bool isFolder = false;
    bool found() const { return !error; }
    bool holds(const FileIdentity &file) const { return found() && identity == file; }
};
EntryLook lookAt(NativeHandle folder, const NativePath &name);

// A listed file's folder held open, the file's name in it, and the identity
// the name must still hold for anything to be done to it.
struct FileInFolder {
    UniqueHandle folder;
    NativePath name;
    FileIdentity file;
};

// Where a listed file stands when the Delete command reaches it.
enum class ListedFileState {
    Reached,    // its folder is open and is the folder the scan listed it in
    Gone,       // its folder, or the file in it, no longer exists
    NotReached, // the path now leads to another folder, or cannot be read
};
struct ReachedFile {
    ListedFileState state = ListedFileState::NotReached;
    FileInFolder target;
};

// Opens the folder of a listed file (links followed, any path length) and
// checks it against the folder the scan saw. Identities the listing lacks are
// read now: the folder is whatever the path names, the file whatever its name
// holds (a folder found under the name counts as the file gone).
ReachedFile reachListedFile(const ListedFile &listed);

// Renames `from` to `to` inside the folder without ever replacing anything.
// Where the filesystem has no atomic no-replace rename, a hard link under the
// new name followed by removal of the old one serves. No error on success,
// else the system's reason (nameTaken() when `to` is taken). This is the one
// no-replace move: given kWorkingFolder (FolderHandle.h) as the folder, it
// takes whole paths.
SystemError moveNoReplaceAt(NativeHandle folder, const NativePath &from, const NativePath &to);

// A regular file open for reading and writing under an exclusive lock, so that
// no other program that locks the file reads or writes it meanwhile. Closed
// (lock released) with the object.
class ExclusiveFile {
public:
    ExclusiveFile() = default;

    bool isOpen() const { return handle_.valid(); }
    std::optional<FileIdentity> identity() const;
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
    // Writes all the bytes at the offset; false when the system refused any
    // of them (SystemError::last() tells why).
    bool writeAt(std::uint64_t offset, std::span<const unsigned char> bytes);
    // Makes what was written reach the disk (fsync, FlushFileBuffers); false
    // when it did not.
    bool flushToDisk();
    void close() { handle_.reset(); }

private:
    friend ExclusiveFile openExclusiveAt(NativeHandle folder, const NativePath &name);
    explicit ExclusiveFile(UniqueHandle handle)
        : handle_(std::move(handle))
    {}
    UniqueHandle handle_;
};

// Opens a regular file in the folder for reading and writing and locks it
// exclusively without waiting. A symbolic link is never followed; a link, a
// folder, a device or pipe, a file that cannot be opened for writing, or one
// that another program holds locked gives a closed object.
ExclusiveFile openExclusiveAt(NativeHandle folder, const NativePath &name);

// The permissions and DOS bits a file had before they were cleared for its
// removal; put back when the object ends, so that a file that stays keeps
// them. (A file that was removed meanwhile is no longer reachable by them.)
class ClearedAttributes {
public:
    ClearedAttributes();
    ClearedAttributes(ClearedAttributes &&other) noexcept;
    ClearedAttributes &operator=(ClearedAttributes &&) = delete;
    ClearedAttributes(const ClearedAttributes &) = delete;
    ClearedAttributes &operator=(const ClearedAttributes &) = delete;
    ~ClearedAttributes();

    // What was changed, and how to reach the file to put it back; the
    // system's own.
    struct Saved;

private:
    friend ClearedAttributes clearAttributesAt(NativeHandle folder, const NativePath &name, const FileIdentity &file);
    std::unique_ptr<Saved> saved_; // null when nothing was changed
};

// Clears the read-only, hidden and system bits where the filesystem keeps DOS
// attributes, and gives the owner write permission, while the name holds
// `file`. A symbolic link is left as it is and its target is not touched; so
// is a file with more than one name, whose other names would see the change.
// Failures are ignored.
ClearedAttributes clearAttributesAt(NativeHandle folder, const NativePath &name, const FileIdentity &file);

// Removes the name while it holds `file` (a link is removed as a link). Never
// removes a folder. True when the name was removed.
bool deleteFileAt(NativeHandle folder, const NativePath &name, const FileIdentity &file);

// True when `file` is no longer under the name: the folder has no such entry,
// or the name now holds another file (not one mounted over it). Any failure to
// look counts as present.
bool fileGoneAt(NativeHandle folder, const NativePath &name, const FileIdentity &file);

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

// Tests make deletes of deleteFileAt fail through this hook: it sees the name
// and returns 0 to let the delete through, or the system's error code to
// fail it with. An empty function removes it.
using DeleteFaultInjector = std::function<int(const NativePath &name)>;
void injectDeleteFaultsForTesting(DeleteFaultInjector injector);

} // namespace platform
