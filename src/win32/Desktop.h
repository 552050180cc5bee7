// The Windows shell's small jobs: the folder picker, a file's Properties sheet, opening folders and web pages.
#pragma once

#include "app/FormView.h"

#include <windows.h>

#include <functional>
#include <string>

namespace win32 {

// The desktop of the Windows program: SHBrowseForFolderW, ShellExecuteExW
// with the "properties" verb, and ShellExecuteW with "open". Failures are
// quiet, as the shell's own error boxes are asked away.
class Desktop final : public app::DesktopShell {
public:
    // The picker is owned by the given window (the main window).
    explicit Desktop(HWND owner = nullptr);

    std::optional<platform::NativePath> pickFolder(const std::string &title) override;
    bool showItemProperties(const platform::NativePath &path) override;
    void openFolder(const platform::NativePath &folder) override;
    void openAddress(const std::string &url) override;

private:
    HWND owner_;
};

// What a test sees instead of the shell: the verb ("open", "properties" or
// "pick") and the file, folder or address handed over. For "pick" the
// observer's answer is the folder chosen (empty: cancelled); for the others
// it is ignored and the shell is not called. An empty function calls the
// shell again.
using ShellObserver = std::function<std::wstring(const std::wstring &verb, const std::wstring &target)>;
void observeShellCallsForTesting(ShellObserver observer);

} // namespace win32
