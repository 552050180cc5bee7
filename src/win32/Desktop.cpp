// The Windows shell's small jobs: the folder picker, a file's Properties sheet, opening folders and web pages.
#include "win32/Desktop.h"

#include "platform/WideText.h"

#include <shellapi.h>
#include <shlobj.h>

namespace win32 {
namespace {

ShellObserver &observer()
{
    static ShellObserver current;
    return current;
}

void shellOpen(const std::wstring &target)
{
    if (observer()) {
        observer()(L"open", target);
        return;
    }
    // The result is not looked at: a missing browser or association is
    // passed over in silence.
    ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOW);
}

// The picker's buffer: MAX_PATH characters and the closing zero, as
// SHGetPathFromIDListW writes at most that many.
constexpr int kPickerBufferLength = MAX_PATH + 1;

std::optional<std::wstring> browseForFolder(HWND owner, const std::wstring &title)
{
    wchar_t buffer[kPickerBufferLength] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr; // the tree starts at the desktop
    info.pszDisplayName = buffer;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (chosen == nullptr)
        return std::nullopt;
    const BOOL havePath = SHGetPathFromIDListW(chosen, buffer);
    CoTaskMemFree(chosen);
    if (!havePath)
        return std::nullopt;
    buffer[kPickerBufferLength - 1] = L'\0';
    return std::wstring(buffer);
}

} // namespace

Desktop::Desktop(HWND owner)
    : owner_(owner)
{}

std::optional<platform::NativePath> Desktop::pickFolder(const std::string &title)
{
    std::optional<std::wstring> chosen;
    if (observer()) {
        std::wstring answer = observer()(L"pick", platform::win32::wideFromUtf8(title));
        if (!answer.empty())
            chosen = std::move(answer);
    } else {
        chosen = browseForFolder(owner_, platform::win32::wideFromUtf8(title));
    }
    if (!chosen)
        return std::nullopt;
    return platform::win32::utf8FromWide(*chosen);
}

bool Desktop::showItemProperties(const platform::NativePath &path)
{
    const std::wstring file = platform::win32::wideFromUtf8(path);
    if (observer()) {
        observer()(L"properties", file);
        return true;
    }
    // The shell shows its Properties sheet, owned by no window of ours; with
    // SEE_MASK_FLAG_NO_UI it shows no error box of its own when it cannot.
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.hwnd = nullptr;
    request.lpVerb = L"properties";
    request.lpFile = file.c_str();
    request.nShow = SW_SHOW;
    const bool accepted = ShellExecuteExW(&request) != FALSE;
    if (request.hProcess != nullptr)
        CloseHandle(request.hProcess);
    return accepted;
}

void Desktop::openFolder(const platform::NativePath &folder)
{
    shellOpen(platform::win32::wideFromUtf8(folder));
}

void Desktop::openAddress(const std::string &url)
{
    shellOpen(platform::win32::wideFromUtf8(url));
}

void observeShellCallsForTesting(ShellObserver newObserver)
{
    observer() = std::move(newObserver);
}

} // namespace win32
