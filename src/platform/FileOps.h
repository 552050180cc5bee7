#pragma once

#include "platform/Paths.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// The file operations of the Delete command and the wipe. None of them ever
// replaces, or writes into, a file other than the one it was given: renames
// refuse to replace, opens refuse links, and deletes remove one name.
namespace platform {

// Renames `from` to `to`, in the same filesystem, without ever replacing
// anything: fails and changes nothing when `to` exists already. Where the
// filesystem has no atomic no-replace rename, a hard link under the new name
// followed by removal of the old one serves; where it has neither, the move
// fails.
bool moveNoReplace(const NativePath &from, const NativePath &to);

// A regular file open for reading and writing under an exclusive lock, so that
// no other program that locks the file reads or writes it meanwhile. Closed
// (lock released) with the object.
class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ExclusiveFile(ExclusiveFile &&other) noexcept;
    ExclusiveFile &operator=(ExclusiveFile &&other) noexcept;
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;
    ~ExclusiveFile();

    bool isOpen() const { return descriptor_ >= 0; }
    // The file's length in bytes (64 bits); nothing when it cannot be read.
    std::optional<std::uint64_t> size() const;
    // True when the file is also reachable under another name (hard link), so
    // that writing into it would change what that name holds too.
    bool hasOtherNames() const;
    // Writes all the bytes at the offset; false when the system refused them.
    bool writeAt(std::uint64_t offset, std::span<const unsigned char> bytes);
    // Makes what was written reach the disk (fsync); failures are ignored.
    void flushToDisk();
    void close();

private:
    friend ExclusiveFile openExclusive(const NativePath &path);
    explicit ExclusiveFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

// Opens a regular file for reading and writing and locks it exclusively
// without waiting. A symbolic link is never followed; a link, a folder, a
// device or pipe, a file that cannot be opened for writing, or one that
// another program holds locked gives a closed object.
ExclusiveFile openExclusive(const NativePath &path);

// Clears the read-only, hidden and system bits where the filesystem keeps DOS
// attributes, and gives the owner write permission. A symbolic link is left
// as it is and its target is not touched; so is a file with more than one
// name, whose other names would see the change. Failures are ignored.
void clearAttributes(const NativePath &path);

// Removes one name of a file (a link is removed as a link). Never removes a
// folder. True when the name is gone.
bool deleteFile(const NativePath &path);

// The path made absolute against the working folder, byte for byte; nothing
// for an empty path or one longer than the system accepts.
std::optional<NativePath> absolutePath(const NativePath &path);

// True while something that is not a folder is found at the path, following
// links. Not found, a non-folder on the way and an over-long name count as
// gone; any other failure to look counts as present while the folder still
// lists the name, or when the folder cannot be read at all.
bool fileStillExists(const NativePath &path);

// Tests watch the writes and flushes of ExclusiveFile through this hook, to
// check their order, offsets, sizes and bytes. An empty function removes it.
enum class FileEvent { Write, Flush };
using FileEventObserver =
    std::function<void(FileEvent event, std::uint64_t offset, std::span<const unsigned char> bytes)>;
void observeFileEventsForTesting(FileEventObserver observer);

// Tests make writes of ExclusiveFile fail, as a full or failing disk would,
// through this hook: it sees each write's offset and length and returns 0 to
// let the write through, or the error number (ENOSPC, EIO, ...) to fail it
// with before a byte is written. An empty function removes it.
using WriteFaultInjector = std::function<int(std::uint64_t offset, std::size_t length)>;
void injectWriteFaultsForTesting(WriteFaultInjector injector);

} // namespace platform
