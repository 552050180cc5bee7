// Times the scan inside the real Windows main window under Wine: from the Scan click to its end, every row added.
//
//   scan_window_bench_win32 FOLDER                   one timed scan; prints "seconds rows"
//   scan_window_bench_win32 FOLDER --memory          the process's private memory before and after, and rows
//   scan_window_bench_win32 FOLDER --stop-after MS   clicks Stop MS after the scan starts (posted from another
//                                                    thread, as input arrives) and prints the time from that
//                                                    click to the end of the scan, and rows
#include "win32/ControlIds.h"
#include "win32/MessagePump.h"
#include "win32/Unit1.h"
#include "win32/uFrmUpdate2.h"

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The process's private memory in bytes: what the rows and everything else
// hold. Under Wine the process is a Linux process, and the kernel's count of
// its resident anonymous memory (/proc/self/status through drive Z:) is the
// figure; Wine's own PrivateUsage does not follow the heap.
long long privateBytes()
{
    std::ifstream status("Z:\\proc\\self\\status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stoll(line.substr(8)) * 1024;
    }
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof(counters));
    return static_cast<long long>(counters.PrivateUsage);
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

    SendMessageW(form.Control(IDC_Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[1]));
    const long long before = privateBytes();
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

    if (memory) {
        // Let the reading threads finish going away before counting.
        Sleep(300);
        win32::pumpWaitingMessages();
        std::printf("%lld %lld %d\n", before, privateBytes(), rows);
    } else if (stopAfter >= 0) {
        const double seconds =
            stopClicked == Clock::time_point{} ? -1.0 : std::chrono::duration<double>(end - stopClicked).count();
        std::printf("%.6f %d\n", seconds, rows);
    } else {
        std::printf("%.6f %d\n", std::chrono::duration<double>(end - start).count(), rows);
    }
    return 0;
}
