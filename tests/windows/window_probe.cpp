// Waits for the installed program's main window, reports its language list and closes it: the installer test's probe.
//
// window_probe <window caption>
// Exit status 0 when the window appeared, its language list was filled (the
// program found its Langs folder) and the program closed on WM_CLOSE.
//
// window_probe <window caption> <folder>
// Scans the folder through the window's own controls and leaves the window
// open, for a screenshot; prints the window's place on the screen.
#include "win32/ControlIds.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

// Generous bounds for a program starting under an emulator; a condition met
// earlier ends the wait at once.
constexpr DWORD kPollMilliseconds = 100;
constexpr int kPolls = 600;

// EnumChildWindows' callbacks are named functions: a lambda cannot carry
// the system's calling convention, which a 32-bit program needs.
BOOL CALLBACK rememberComboBox(HWND child, LPARAM result)
{
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (lstrcmpiW(className, L"ComboBox") != 0)
        return TRUE;
    *reinterpret_cast<HWND *>(result) = child;
    return FALSE;
}

HWND findComboBox(HWND window)
{
    HWND found = nullptr;
    EnumChildWindows(window, rememberComboBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

template <typename Condition> bool waitFor(Condition condition)
{
    for (int poll = 0; poll < kPolls; ++poll) {
        if (condition())
            return true;
        Sleep(kPollMilliseconds);
    }
    return condition();
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK rememberControl(HWND child, LPARAM data)
{
    auto *wanted = reinterpret_cast<ControlSearch *>(data);
    if (GetDlgCtrlID(child) != wanted->id)
        return TRUE;
    wanted->found = child;
    return FALSE;
}

HWND findControl(HWND window, int id)
{
    ControlSearch search{id, nullptr};
    EnumChildWindows(window, rememberControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Types the folder into the folder box and presses Scan, then waits for rows.
int scanAndStay(HWND window, const wchar_t *folder)
{
    HWND folderBox = findControl(window, IDC_Edit1);
    HWND scan = findControl(window, IDC_btnScan);
    HWND list = findControl(window, IDC_ListView1);
    if (folderBox == nullptr || scan == nullptr || list == nullptr)
        return 1;
    SendMessageW(folderBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder));
    SendMessageW(scan, BM_CLICK, 0, 0);
    if (!waitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0 && IsWindowEnabled(scan); }))
        return 1;
    RECT place;
    GetWindowRect(window, &place);
    std::printf("window: %ld %ld %ld %ld\n", place.left, place.top, place.right - place.left, place.bottom - place.top);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: window_probe <window caption> [folder to scan]\n");
        return 2;
    }
    HWND window = nullptr;
    if (!waitFor([&] { return (window = FindWindowW(nullptr, argv[1])) != nullptr && IsWindowVisible(window); })) {
        std::fprintf(stderr, "no window appeared\n");
        return 1;
    }
    HWND languages = findComboBox(window);
    LRESULT count = 0;
    const bool filled = languages != nullptr && waitFor([&] {
                            count = SendMessageW(languages, CB_GETCOUNT, 0, 0);
                            return count > 0 && count != CB_ERR;
                        });
    std::printf("languages: %ld\n", static_cast<long>(count));
    if (argc == 3)
        return filled ? scanAndStay(window, argv[2]) : 1;

    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageW(window, WM_CLOSE, 0, 0);
    const bool ended = process != nullptr && WaitForSingleObject(process, kPollMilliseconds * kPolls) == WAIT_OBJECT_0;
    if (process != nullptr)
        CloseHandle(process);
    std::printf("closed: %s\n", ended ? "yes" : "no");
    return filled && ended ? 0 : 1;
}
