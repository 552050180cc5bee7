// One folder's listing in a single pass on Windows: FindFirstFileExW / FindNextFileW, with the bits and sizes they
// give.

#include "platform/FolderListing.h"

#include "platform/FolderHandle.h"
#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"
#include "platform/win32/Handles.h"

#include <windows.h>

namespace platform {
namespace {

// A search handle, closed with FindClose on every way out.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle)
        : handle_(handle)
    {}
    ~FindHandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::FindClose(handle_);
    }
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

FolderEntry describeEntry(NativeHandle folder, const win32::VolumeFacts &volume, const WIN32_FIND_DATAW &found,
                          bool (*wantsSize)(const std::string &, const void *), const void *context)
{
    FolderEntry item;
    item.name = win32::utf8FromWide(found.cFileName);
    // A junction or a link to a folder carries the folder bit too, and is
    // entered like a folder, as Windows' own search reports it.
    item.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    item.system = (found.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    if (!item.isFolder && wantsSize(item.name, context)) {
        item.asked = true;
        item.size = std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
        // The identity and the change time are the entry's own (a link's,
        // not its target's); the search gives neither, so the entry is asked,
        // opened in the folder as the Delete command will open it. It is on
        // the folder's volume, which was asked once for the folder.
        const win32::OpenedEntry entry = win32::openEntryIn(folder, item.name, FILE_READ_ATTRIBUTES);
        if (const auto facts = win32::factsOf(entry.handle.get(), volume)) {
            item.identity = facts->identity;
            item.changed = facts->changed;
        }
    }
    return item;
}

// Reads the open folder's entries with one search, handing each to `take`.
FolderRead readHandle(NativeHandle folder, bool (*wantsSize)(const std::string &, const void *), const void *context,
                      bool (*take)(FolderEntry &&, void *), void *sink, FilesystemTypeCache *volumes)
{
    FolderRead read;
    const std::optional<win32::VolumeFacts> volume = win32::volumeOf(folder, volumes);
    const std::optional<win32::HandleFacts> facts =
        volume ? win32::factsOf(folder, *volume) : std::optional<win32::HandleFacts>();
    std::wstring pattern = win32::pathOfHandle(folder);
    if (!facts || pattern.empty()) {
        read.error = SystemError::last();
        return read;
    }
    if (pattern.back() != L'\\')
        pattern.push_back(L'\\');
    pattern.push_back(L'*');

    FolderInfo info;
    info.id = facts->identity;
    WIN32_FIND_DATAW found{};
    const FindHandle search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH));
    if (!search.valid()) {
        const SystemError reason = SystemError::last();
        if (reason.code() == ERROR_FILE_NOT_FOUND)
            read.folder = info; // an empty folder (a drive root has no "." or "..")
        else
            read.error = reason;
        return read;
    }
    bool wanted = true;
    do {
        wanted = take(describeEntry(folder, *volume, found, wantsSize, context), sink);
    } while (wanted && ::FindNextFileW(search.get(), &found));
    if (wanted) {
        const SystemError reason = SystemError::last();
        if (reason.code() != ERROR_NO_MORE_FILES)
            read.error = reason; // part-way: what was handed over stands
    }
    read.folder = info;
    return read;
}

} // namespace

std::optional<FolderContents> readFolderWith(const NativePath &folder,
                                             bool (*wantsSize)(const std::string &, const void *), const void *context,
                                             FilesystemTypeCache *volumes)
{
    const OpenedFolder opened = openFolderAt(kWorkingFolder, folder);
    if (!opened.valid())
        return std::nullopt;
    FolderContents contents;
    const auto keep = [](FolderEntry &&entry, void *entries) {
        static_cast<std::vector<FolderEntry> *>(entries)->push_back(std::move(entry));
        return true;
    };
    const FolderRead read = readHandle(opened.handle.get(), wantsSize, context, keep, &contents.entries, volumes);
    if (!read.folder)
        return std::nullopt;
    static_cast<FolderInfo &>(contents) = *read.folder;
    return contents;
}

FolderRead readOpenFolderWith(NativeHandle folder, bool (*wantsSize)(const std::string &, const void *),
                              const void *context, bool (*take)(FolderEntry &&, void *), void *sink,
                              FilesystemTypeCache *volumes)
{
    return readHandle(folder, wantsSize, context, take, sink, volumes);
}

bool isPseudoFilesystem(long)
{
    return false; // Windows has no such filesystems among its drives
}

} // namespace platform
