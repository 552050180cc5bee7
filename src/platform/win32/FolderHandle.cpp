// Opening folders by a path of any length (the \\?\ form), and reading identities from open handles, on Windows.

#include "platform/FolderHandle.h"

#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"
#include "platform/win32/Handles.h"

#include <windows.h>

namespace platform {

OpenedFolder openFolderAt(NativeHandle base, std::string_view path)
{
    OpenedFolder result;
    if (path.empty()) {
        result.error = SystemError(ERROR_PATH_NOT_FOUND);
        return result;
    }
    // A relative path is joined to the base folder's own path; the joined
    // path is then resolved ('..' included) as a whole.
    std::wstring full;
    const bool absolute = path.size() >= 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
    if (base == kWorkingFolder || absolute) {
        full = win32::extendedPath(NativePath(path));
    } else {
        const std::wstring baseName = win32::pathOfHandle(base);
        if (baseName.empty()) {
            result.error = SystemError::last();
            return result;
        }
        full = win32::extendedPath(win32::utf8FromWide(baseName) + "\\" + NativePath(path));
    }
    // Links and junctions are followed, as a folder path is on Windows.
    const HANDLE handle = ::CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = SystemError::last();
        return result;
    }
    UniqueHandle opened(reinterpret_cast<NativeHandle>(handle));
    // Only its kind is looked at here: the scan asks for its identity once
    // it reads it, and the volume is the costly part of that.
    const auto attributes = win32::attributesOf(opened.get());
    if (!attributes || (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        result.error = SystemError(ERROR_DIRECTORY);
        return result;
    }
    if (full.size() > 1 && full.back() == L'\\')
        full.pop_back();
    win32::rememberOpenedPath(opened.get(), full);
    result.handle = std::move(opened);
    return result;
}

std::optional<FileIdentity> identityOf(NativeHandle handle)
{
    const auto facts = win32::factsOf(handle);
    if (!facts)
        return std::nullopt;
    return facts->identity;
}

std::optional<FileIdentity> identityAt(NativeHandle folder, const std::string &name)
{
    const win32::OpenedEntry entry = win32::openEntryIn(folder, name, FILE_READ_ATTRIBUTES);
    return identityOf(entry.handle.get());
}

} // namespace platform
