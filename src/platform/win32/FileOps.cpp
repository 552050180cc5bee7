// The file operations of the Delete command and the wipe, on Windows: a listed file held by a handle opened in its
// folder, and every step taken through that handle.

#include "platform/FileOps.h"

#include "platform/TestHooks.h"
#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"
#include "platform/win32/Handles.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A listed file is opened once, relative to the handle of its checked folder
// and as itself, and every step acts on that open file: the renames and the
// delete are set on its handle, its data is opened from the handle, and its
// attributes are changed through it. What the name holds is looked at only so
// that no step is taken once another program has moved the file away; it
// never decides which file a step acts on.
namespace platform {
namespace {

constexpr DWORD kClearedBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The attributes a program may set (FileBasicInfo); the others (folder,
// reparse point, compressed, sparse, encrypted) are the filesystem's own.
constexpr DWORD kSettableBits = kClearedBits | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What the held handle asks for: to rename and remove the file (DELETE) and
// to read and set its attributes, never its data. Where the file's rights
// refuse part of it, less is asked, and the steps that need the rest fail
// with the system's reason.
constexpr ACCESS_MASK kHeldAccess[] = {
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
    DELETE | FILE_READ_ATTRIBUTES,
    FILE_READ_ATTRIBUTES,
};

HANDLE nativeOf(const UniqueHandle &handle)
{
    return reinterpret_cast<HANDLE>(handle.get());
}

bool sameFile(const win32::HandleFacts &a, const win32::HandleFacts &b)
{
    return a.identity.device == b.identity.device && a.identity.inode == b.identity.inode;
}

// Sets the attributes of the file the handle holds, its times left as they
// are (0). No attributes at all are written as FILE_ATTRIBUTE_NORMAL, since 0
// would leave them unchanged.
bool setAttributesThrough(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & kSettableBits) == 0 ? FILE_ATTRIBUTE_NORMAL : attributes & kSettableBits;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Renames the file the handle holds to `to` in the open folder `toFolder`
// (the folder's handle as RootDirectory), never replacing anything. The
// native call, as Wine's SetFileInformationByHandle drops the RootDirectory
// of FileRenameInfo.
SystemError renameThrough(HANDLE handle, NativeHandle toFolder, const NativePath &to)
{
    const std::wstring name = win32::wideFromUtf8(to);
    if (name.empty())
        return SystemError(ERROR_INVALID_NAME);
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    const std::size_t bytes = offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes;
    std::vector<std::uint64_t> buffer(bytes / sizeof(std::uint64_t) + 1); // aligned for the structure
    auto *rename = reinterpret_cast<FILE_RENAME_INFORMATION *>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = reinterpret_cast<HANDLE>(toFolder);
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::memcpy(rename->FileName, name.data(), nameBytes);
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        ::NtSetInformationFile(handle, &status, rename, static_cast<ULONG>(bytes), FileRenameInformation);
    return result < 0 ? win32::errorOfStatus(result) : SystemError();
}

// Whether what a link leads to is no folder. A link that leads nowhere, or
// that cannot be followed, is still a name in its folder: it counts as a file.
bool linkLeadsToNoFolder(const std::wstring &path)
{
    const HANDLE target =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return true;
    const UniqueHandle followed(reinterpret_cast<NativeHandle>(target));
    const auto facts = win32::factsOf(followed.get());
    return !facts || !facts->isFolder();
}

// Whether the folder's search still lists a non-folder under the path's
// name; a search that fails for any reason but the name's absence cannot
// tell, and counts as listing it.
bool searchListsFile(const std::wstring &path)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return !SystemError::last().notFound();
    ::FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

HeldFile HeldFile::open(UniqueHandle folder, const NativePath &name, SystemError &error)
{
    HeldFile held;
    win32::OpenedEntry entry;
    for (const ACCESS_MASK access : kHeldAccess) {
        entry = win32::openEntryIn(folder.get(), name, access);
        if (entry.error.code() != ERROR_ACCESS_DENIED)
            break;
    }
    error = entry.error;
    if (!entry.handle.valid())
        return held;
    const auto facts = win32::factsOf(entry.handle.get());
    if (!facts) {
        error = SystemError::last();
        return held;
    }
    held.identity_ = facts->identity;
    held.changed_ = facts->changed;
    held.kind_ = facts->isLink() ? Kind::Other : facts->isFolder() ? Kind::Folder : Kind::Regular;
    held.at_ = folder.get();
    held.folderHandle_ = std::move(folder);
    held.name_ = name;
    held.file_ = std::move(entry.handle);
    return held;
}

bool HeldFile::atItsName() const
{
    if (!isHeld())
        return false;
    // The file under the name and the held one are compared as they are
    // now, never against the identity read when the file was reached: FAT
    // and exFAT number a file by its directory entry, and a rename to a name
    // that takes another number of entries moves the entry, and the number
    // with it. While the handle is open, no other file bears the number the
    // held file bears now. Where the volume's numbers are not known to stay
    // with one file (no generation: FAT, network shares, Wine), the two must
    // also agree on when they last changed, as on Linux.
    const win32::OpenedEntry named = win32::openEntryIn(at_, name_, FILE_READ_ATTRIBUTES);
    const auto there = win32::factsOf(named.handle.get());
    const auto own = win32::factsOf(file_.get());
    if (!there || !own || !sameFile(*there, *own))
        return false;
    return own->identity.toldApartFromReuse(own->identity) || there->changed == own->changed;
}

StepResult HeldFile::moveTo(const NativePath &to)
{
    return moveTo(at_, to);
}

StepResult HeldFile::moveTo(NativeHandle toFolder, const NativePath &to)
{
    // The rename is the held file's own, so it never moves another file that
    // took the name meanwhile; the look first only keeps a file that another
    // program has moved away where that program put it.
    if (!atItsName())
        return StepResult::nameLost();
    if (const SystemError error = renameThrough(nativeOf(file_), toFolder, to))
        return StepResult::failure(error);
    name_ = to;
    at_ = toFolder;
    return StepResult::success();
}

ExclusiveFile HeldFile::openForOverwrite() const
{
    if (!isHeld() || !isRegular())
        return {};
    // ReOpenFile opens the file the handle holds, whatever its name holds.
    // Reads and writes are shared with no one; deletes are, because the held
    // handle itself may delete (without that share, the open would refuse
    // the held handle's own access).
    const HANDLE data = ::ReOpenFile(nativeOf(file_), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, 0);
    if (data == INVALID_HANDLE_VALUE)
        return {};
    UniqueHandle opened(reinterpret_cast<NativeHandle>(data));
    // Wine reopens by the path the handle was opened or last renamed by,
    // which another program may have given to another file since: only the
    // held file itself is written.
    const auto facts = win32::factsOf(opened.get());
    const auto own = win32::factsOf(file_.get());
    if (!facts || !own || !sameFile(*facts, *own) || facts->isFolder() || facts->isLink())
        return {};
    return ExclusiveFile(std::move(opened));
}

struct ClearedAttributes::Saved {
    UniqueHandle file; // a second handle to the held file's open, whatever name it bears by then
    DWORD bits = 0;    // the bits that were cleared

    void restore() const
    {
        // A file marked for deletion stays only until its last handle, this
        // one, is closed: it keeps what it has.
        FILE_STANDARD_INFO standard{};
        if (::GetFileInformationByHandleEx(nativeOf(file), FileStandardInfo, &standard, sizeof standard) &&
            standard.DeletePending)
            return;
        if (const auto facts = win32::factsOf(file.get()))
            setAttributesThrough(nativeOf(file), facts->attributes | bits);
    }
};

ClearedAttributes::ClearedAttributes() = default;
ClearedAttributes::ClearedAttributes(ClearedAttributes &&other) noexcept = default;

ClearedAttributes::~ClearedAttributes()
{
    if (saved_)
        saved_->restore();
}

ClearedAttributes HeldFile::clearAttributes() const
{
    ClearedAttributes cleared;
    const auto facts = isHeld() && isRegular() ? win32::factsOf(file_.get()) : std::nullopt;
    if (!facts || facts->isFolder() || facts->isLink() || facts->links > 1)
        return cleared;
    const DWORD bits = facts->attributes & kClearedBits;
    if (bits == 0)
        return cleared;
    // The bits are put back through a duplicate of the held handle: the same
    // open of the same file, even after the held handle has been closed.
    HANDLE copy = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, nativeOf(file_), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return cleared;
    auto saved = std::make_unique<ClearedAttributes::Saved>();
    saved->file.reset(reinterpret_cast<NativeHandle>(copy));
    if (!setAttributesThrough(nativeOf(file_), facts->attributes & ~bits))
        return cleared;
    saved->bits = bits;
    cleared.saved_ = std::move(saved);
    return cleared;
}

StepResult HeldFile::remove()
{
    if (isFolder())
        return StepResult::failure(SystemError(ERROR_ACCESS_DENIED)); // what DeleteFileW says of a folder
    if (!atItsName())
        return StepResult::nameLost();
    if (const int fault = hooks::injectedDeleteFault(name_); fault != 0)
        return StepResult::failure(SystemError(fault));
    // NtDeleteFile would open the name anew, mark what it found for deletion
    // and close it: the same delete, but of whatever the name holds at that
    // moment. Marking the held handle and closing it is that delete done to
    // the file that was checked. A link is removed as a link (it was opened
    // as itself), and the file goes when its last handle closes.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(nativeOf(file_), FileDispositionInfo, &disposition, sizeof disposition))
        return StepResult::failure(SystemError::last());
    file_.reset();
    return StepResult::success();
}

bool pathNamesFile(const NativePath &path)
{
    const NativePath name = path.substr(folderPart(path).size());
    if (name.empty() || name == "." || name == "..")
        return false; // the path names a folder
    // GetFileAttributesW tells of a link itself; what it leads to is asked
    // apart.
    const std::wstring full = win32::extendedPath(path);
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return linkLeadsToNoFolder(full);
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    const SystemError error = SystemError::last();
    if (error.notFound() || error.code() == ERROR_FILENAME_EXCED_RANGE)
        return false;
    // Any other failure to look (in use, access denied, marked for deletion):
    // the name still listed in the folder is still there.
    return searchListsFile(full);
}

SystemError moveNoReplace(const NativePath &from, const NativePath &to)
{
    // MoveFileW without MOVEFILE_REPLACE_EXISTING fails when `to` exists, and
    // without MOVEFILE_COPY_ALLOWED it never copies to another volume.
    const std::wstring source = win32::extendedPath(from);
    const std::wstring target = win32::extendedPath(to);
    if (source.empty() || target.empty())
        return SystemError(ERROR_PATH_NOT_FOUND);
    if (::MoveFileW(source.c_str(), target.c_str()))
        return {};
    return SystemError::last();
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

SystemError ExclusiveFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!isOpen())
        return SystemError(ERROR_INVALID_HANDLE);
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
    return SystemError(static_cast<int>(error));
}

SystemError ExclusiveFile::flushToDisk()
{
    if (!isOpen())
        return SystemError(ERROR_INVALID_HANDLE);
    const SystemError error = ::FlushFileBuffers(nativeOf(handle_)) ? SystemError() : SystemError::last();
    if (const FileEventObserver &observer = hooks::fileEventObserver())
        observer(FileEvent::Flush, 0, {});
    return error;
}

} // namespace platform
