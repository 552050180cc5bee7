// The file operations of the Delete command and the wipe, on Win32 calls checked against the listed identities.

#include "platform/FileOps.h"

#include "platform/FolderHandle.h"
#include "platform/TestHooks.h"
#include "platform/win32/Handles.h"
#include "platform/win32/WideText.h"

#include <windows.h>

#include <utility>

// Windows has no calls relative to an open folder, so each operation names
// the file by the folder's own path (read from its handle, \\?\ form) and
// first checks that the name still holds the file it was given (volume
// serial number and file index).
namespace platform {
namespace {

constexpr DWORD kClearedBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

HANDLE nativeOf(const UniqueHandle &handle)
{
    return reinterpret_cast<HANDLE>(handle.get());
}

// What the name holds, opened as itself, when it is `file` and a plain file.
bool holdsPlainFile(const win32::HandleFacts &facts, const FileIdentity &file)
{
    return facts.identity == file && !facts.isFolder() && !facts.isLink();
}

} // namespace

EntryLook lookAt(NativeHandle folder, const NativePath &name)
{
    EntryLook look;
    if (name.empty()) {
        look.error = SystemError(ERROR_FILE_NOT_FOUND);
        return look;
    }
    const win32::OpenedEntry entry = win32::openEntryItself(win32::pathInFolder(folder, name));
    const auto facts = win32::factsOf(entry.handle.get());
    if (!facts) {
        look.error = entry.error ? entry.error : SystemError::last();
        return look;
    }
    look.identity = facts->identity;
    look.isFolder = facts->isFolder();
    return look;
}

SystemError moveNoReplaceBetween(NativeHandle fromFolder, const NativePath &from, NativeHandle toFolder,
                                 const NativePath &to)
{
    // MoveFileW without MOVEFILE_REPLACE_EXISTING fails when `to` exists, and
    // without MOVEFILE_COPY_ALLOWED it never copies to another volume.
    const std::wstring source = win32::pathInFolder(fromFolder, from);
    const std::wstring target = win32::pathInFolder(toFolder, to);
    if (source.empty() || target.empty())
        return SystemError(ERROR_PATH_NOT_FOUND);
    if (::MoveFileW(source.c_str(), target.c_str()))
        return {};
    return SystemError::last();
}

std::optional<FileIdentity> ExclusiveFile::identity() const
{
    return isOpen() ? identityOf(handle_.get()) : std::nullopt;
}

std::optional<std::uint64_t> ExclusiveFile::size() const
{
    LARGE_INTEGER size{};
    if (!isOpen() || !::GetFileSizeEx(nativeOf(handle_), &size) || size.QuadPart < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool ExclusiveFile::hasOtherNames() const
{
    const auto facts = win32::factsOf(handle_.get());
    return facts && facts->links > 1;
}

std::optional<ExclusiveFile::DataRun> ExclusiveFile::nextData(std::uint64_t offset, std::uint64_t length) const
{
    // The rest of the file counts as data: a sparse file's holes are written
    // like the rest.
    if (offset >= length)
        return std::nullopt;
    return DataRun{offset, length};
}

bool ExclusiveFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!isOpen())
        return false;
    std::size_t done = 0;
    DWORD error = static_cast<DWORD>(hooks::injectedWriteFault(offset, bytes.size()));
    while (error == 0 && done < bytes.size()) {
        // The 64-bit offset goes in the OVERLAPPED structure, so no file
        // pointer is moved and files of 4 GiB and more are written whole.
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(bytes.size() - done);
        if (!::WriteFile(nativeOf(handle_), bytes.data() + done, chunk, &written, &where))
            error = ::GetLastError();
        else if (written == 0)
            error = ERROR_WRITE_FAULT;
        else
            done += written;
    }
    if (const FileEventObserver &observer = hooks::fileEventObserver())
        observer(FileEvent::Write, offset, bytes.first(done));
    ::SetLastError(error);
    return error == 0;
}

bool ExclusiveFile::flushToDisk()
{
    if (!isOpen())
        return false;
    const bool flushed = ::FlushFileBuffers(nativeOf(handle_)) != 0;
    const DWORD error = ::GetLastError();
    if (const FileEventObserver &observer = hooks::fileEventObserver())
        observer(FileEvent::Flush, 0, {});
    ::SetLastError(error);
    return flushed;
}

ExclusiveFile openExclusiveAt(NativeHandle folder, const NativePath &name)
{
    // Share mode 0: no other program opens the file until it is closed. The
    // reparse point itself is opened, so a link is seen as a link and never
    // written through.
    const std::wstring path = win32::pathInFolder(folder, name);
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    UniqueHandle opened(reinterpret_cast<NativeHandle>(handle));
    const auto facts = win32::factsOf(opened.get());
    if (!facts || facts->isFolder() || facts->isLink())
        return {};
    return ExclusiveFile(std::move(opened));
}

struct ClearedAttributes::Saved {
    NativeHandle folder = kNoHandle; // not owned
    NativePath name;
    FileIdentity identity;
    DWORD attributes = 0; // as they were
};

ClearedAttributes::ClearedAttributes() = default;
ClearedAttributes::ClearedAttributes(ClearedAttributes &&other) noexcept = default;

ClearedAttributes::~ClearedAttributes()
{
    // Put back by name, while the name still holds the file: a wipe that
    // fails moves its file back under the name it was given.
    if (!saved_)
        return;
    const std::wstring path = win32::pathInFolder(saved_->folder, saved_->name);
    const win32::OpenedEntry entry = win32::openEntryItself(path);
    const auto facts = win32::factsOf(entry.handle.get());
    if (facts && holdsPlainFile(*facts, saved_->identity))
        ::SetFileAttributesW(path.c_str(), saved_->attributes);
}

ClearedAttributes clearAttributesAt(NativeHandle folder, const NativePath &name, const FileIdentity &file)
{
    // A link is left as it is, and its target is not touched; so is a file
    // with more than one name, whose other names would see the change.
    ClearedAttributes cleared;
    const std::wstring path = win32::pathInFolder(folder, name);
    const win32::OpenedEntry entry = win32::openEntryItself(path);
    const auto facts = win32::factsOf(entry.handle.get());
    if (!facts || !holdsPlainFile(*facts, file) || facts->links > 1)
        return cleared;
    const DWORD bits = facts->attributes & kClearedBits;
    if (bits == 0)
        return cleared;
    const DWORD kept = facts->attributes & ~bits & ~FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileAttributesW(path.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept))
        return cleared;
    auto saved = std::make_unique<ClearedAttributes::Saved>();
    saved->folder = folder;
    saved->name = name;
    saved->identity = file;
    saved->attributes = facts->attributes;
    cleared.saved_ = std::move(saved);
    return cleared;
}

bool deleteFileAt(NativeHandle folder, const NativePath &name, const FileIdentity &file)
{
    // DeleteFileW on the whole \\?\ path, once the name is seen to hold the
    // file: it removes one name (a link as a link) and never a folder.
    const std::wstring path = win32::pathInFolder(folder, name);
    const EntryLook look = lookAt(folder, name);
    if (!look.holds(file) || look.isFolder)
        return false;
    if (const int fault = hooks::injectedDeleteFault(name); fault != 0) {
        ::SetLastError(static_cast<DWORD>(fault));
        return false;
    }
    return ::DeleteFileW(path.c_str()) != 0;
}

bool fileGoneAt(NativeHandle folder, const NativePath &name, const FileIdentity &file)
{
    const EntryLook look = lookAt(folder, name);
    if (!look.found())
        return look.error.notFound();
    // A folder under the name is never the listed file.
    return look.isFolder || look.identity != file;
}

} // namespace platform
