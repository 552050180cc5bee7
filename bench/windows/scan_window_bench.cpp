// Times the scan inside the real Windows main window under Wine: from the Scan click to its end, every row added.
//
//   scan_window_bench_win32 FOLDER                   one timed scan; prints "seconds rows"
//   scan_window_bench_win32 FOLDER --memory          the resident anonymous bytes of the Linux process that runs
//                                                    the program under Wine, and the bytes its heaps hold free,
//                                                    with the list empty and with the scan's rows; the rows and
//                                                    their path bytes (UTF-8): "resident-empty resident-full
//                                                    heap-free-empty heap-free-full rows path-bytes"
//   scan_window_bench_win32 FOLDER --stop-after MS   clicks Stop MS after the scan starts (posted from another
//                                                    thread, as input arrives) and prints the time from that
//                                                    click to the end of the scan, and rows
#include "win32/ControlIds.h"
#include "win32/MessagePump.h"
#include "win32/Unit1.h"
#include "win32/uFrmUpdate2.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A whole file, read to its end (/proc's files tell no size).
std::string fileText(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The kibibytes of the line that starts with `field` in /proc's text.
long long bytesOf(const std::string &text, const std::string &field)
{
    const std::size_t at = text.find("\n" + field);
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + 1 + field.size())) * 1024;
}

// The program's own Linux process, whose memory the kernel counts. Wine's own counters do
// not follow the heap (PrivateUsage stays put while it grows), and
// /proc/self read through drive Z: is the Wine server's, which opens files
// for the program. So the program's own Linux process is looked for among
// /proc's: the one named after the program whose environment holds the
// KESTRUNE_BENCH_RUN value this run was given (run.sh gives each run its
// own).
std::optional<std::wstring> ownLinuxProcess()
{
    wchar_t run[128] = {};
    if (GetEnvironmentVariableW(L"KESTRUNE_BENCH_RUN", run, 128) == 0)
        return std::nullopt;
    const std::wstring wideMark = std::wstring(L"KESTRUNE_BENCH_RUN=") + run;
    const std::string mark(wideMark.begin(), wideMark.end());
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::wstring> own;
    do {
        const std::wstring folder = std::wstring(L"Z:\\proc\\") + found.cFileName;
        if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9' ||
            fileText(folder + L"\\status").rfind("Name:\tscan_window_ben", 0) != 0)
            continue;
        const std::string environment = fileText(folder + L"\\environ");
        if (environment.find(mark + '\0') != std::string::npos)
            own = folder;
    } while (!own && FindNextFileW(search, &found));
    FindClose(search);
    return own;
}

// RssAnon of /proc/PID/status.
long long residentAnonymousBytes(const std::wstring &process)
{
    return bytesOf(fileText(process + L"\\status"), "RssAnon:");
}

// The bytes the program's heaps hold free but committed: what the heap took
// from the system and keeps for later allocations after they were freed.
// Wine's heap gives a segment back only once nothing in it is in use, so
// what a scan's walk freed stays resident wherever one block outlives it.
long long heapFreeBytes()
{
    HANDLE heaps[64] = {};
    const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
    long long bytes = 0;
    for (DWORD index = 0; index < count; ++index) {
        if (!HeapLock(heaps[index]))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[index], &entry)) {
            if ((entry.wFlags & (PROCESS_HEAP_ENTRY_BUSY | PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) == 0)
                bytes += entry.cbData;
        }
        HeapUnlock(heaps[index]);
    }
    return bytes;
}

// Scans the folder with the window's Scan button, then lets the reading
// threads finish going away.
void scanWithButton(TForm1 &form, const std::wstring &folder)
{
    SendMessageW(form.Control(IDC_Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    SendMessageW(form.Control(IDC_btnScan), BM_CLICK, 0, 0);
    Sleep(300);
    win32::pumpWaitingMessages();
}

// What the rows' paths take, in the UTF-8 bytes the rows keep them in.
long long pathBytes(HWND list, int rows)
{
    long long bytes = 0;
    for (int row = 0; row < rows; ++row) {
        wchar_t text[1024] = {};
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 1024;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        bytes += WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr) - 1;
    }
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_window_bench_win32 FOLDER [--memory|--stop-after MS]\n");
        return 2;
    }
    const bool memory = argc > 2 && std::wcscmp(argv[2], L"--memory") == 0;
    const int stopAfter = argc > 3 && std::wcscmp(argv[2], L"--stop-after") == 0 ? _wtoi(argv[3]) : -1;

    TForm1 form(GetModuleHandleW(nullptr));
    if (form.Handle() == nullptr)
        return 1;
    TFrmUpdate2 dialog(GetModuleHandleW(nullptr), form.Handle());
    form.setUpdateDialog(&dialog);
    ShowWindow(form.Handle(), SW_SHOW);
    // The language is applied at Timer1's first tick.
    for (int round = 0; round < 100; ++round) {
        win32::pumpWaitingMessages();
        Sleep(10);
    }

    if (memory) {
        const std::optional<std::wstring> process = ownLinuxProcess();
        if (!process) {
            std::fprintf(stderr, "the program's Linux process is not to be found (KESTRUNE_BENCH_RUN unset?)\n");
            return 1;
        }
        // The list empty, after one scan of a folder without hits, so that
        // what every scan sets up once (its threads, the list's first
        // count) is in place already; then the scan's rows.
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        const std::wstring empty = temp + std::wstring(L"kestrune-bench-") + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(empty.c_str(), nullptr);
        scanWithButton(form, empty);
        RemoveDirectoryW(empty.c_str());
        const long long residentEmpty = residentAnonymousBytes(*process);
        const long long heapFreeEmpty = heapFreeBytes();
        scanWithButton(form, argv[1]);
        const long long residentFull = residentAnonymousBytes(*process);
        const long long heapFreeFull = heapFreeBytes();
        const int rows = static_cast<int>(SendMessageW(form.Control(IDC_ListView1), LVM_GETITEMCOUNT, 0, 0));
        std::printf("%lld %lld %lld %lld %d %lld\n", residentEmpty, residentFull, heapFreeEmpty, heapFreeFull, rows,
                    pathBytes(form.Control(IDC_ListView1), rows));
        return 0;
    }

    SendMessageW(form.Control(IDC_Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[1]));
    Clock::time_point stopClicked{};
    std::thread stopper;
    if (stopAfter >= 0) {
        HWND stop = form.Control(IDC_btnStop);
        stopper = std::thread([stop, stopAfter, &stopClicked] {
            Sleep(static_cast<DWORD>(stopAfter));
            stopClicked = Clock::now();
            PostMessageW(stop, BM_CLICK, 0, 0);
        });
    }
    const auto start = Clock::now();
    SendMessageW(form.Control(IDC_btnScan), BM_CLICK, 0, 0);
    const auto end = Clock::now();
    if (stopper.joinable())
        stopper.join();
    const int rows = static_cast<int>(SendMessageW(form.Control(IDC_ListView1), LVM_GETITEMCOUNT, 0, 0));

    if (stopAfter >= 0) {
        const double seconds =
            stopClicked == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(end - stopClicked).count();
        std::printf("%.6f %d\n", seconds, rows);
    } else {
        std::printf("%.6f %d\n", std::chrono::duration<double>(end - start).count(), rows);
    }
    return 0;
}
