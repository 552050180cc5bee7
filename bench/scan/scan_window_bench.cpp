// Times the scan inside the real main window: from the Scan click to the
// final caption of the File column, with every row really added to the list.
//
//   scan_window_bench FOLDER [--list]          one timed scan; prints "seconds rows"
//   scan_window_bench FOLDER --memory          heap bytes in use before and after the scan, and rows
//   scan_window_bench FOLDER --stop-after MS   clicks Stop MS after the scan starts and
//                                              prints the time from that click to the end
//   scan_window_bench FOLDER --timer-gaps      runs a 10 ms timer in the window during the
//                                              scan; prints the longest time between two of
//                                              its ticks (seconds), rows, and the ticks
// --list prints the rows' paths (one per line, raw bytes) after the figures.

#include "qt/Application.h"
#include "qt/Unit1.h"
#include "qt/uFrmUpdate2.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

namespace {

// Bytes the allocator has handed out and not had back: what the rows and
// everything else alive hold, without freed memory the process keeps.
long heapInUse()
{
    return static_cast<long>(mallinfo2().uordblks);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--list|--memory|--stop-after MS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    TForm1 form;
    TFrmUpdate2 dialog;
    form.show();
    QApplication::processEvents();

    const bool list = argc > 2 && std::strcmp(argv[2], "--list") == 0;
    const bool memory = argc > 2 && std::strcmp(argv[2], "--memory") == 0;
    const int stopAfter = argc > 3 && std::strcmp(argv[2], "--stop-after") == 0 ? std::atoi(argv[3]) : -1;
    const bool timerGaps = argc > 2 && std::strcmp(argv[2], "--timer-gaps") == 0;

    form.Edit1->setText(QString::fromLocal8Bit(argv[1]));
    const long before = heapInUse();
    QElapsedTimer stopClock;
    if (stopAfter >= 0) {
        QTimer::singleShot(stopAfter, &form, [&form, &stopClock] {
            stopClock.start();
            form.btnStop->click();
        });
    }
    const auto start = std::chrono::steady_clock::now();
    // A timer as any window runs one (an animation, a progress bar): how
    // long the scan ever keeps it from its tick.
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    if (timerGaps) {
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
            sinceTick.start();
            ++ticks;
        });
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.start(10);
        sinceTick.start();
    }
    form.btnScan->click();
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();

    if (memory) {
        // Let the reading thread finish going away before counting.
        QThread::msleep(300);
        QApplication::processEvents();
        std::printf("%ld %ld %d\n", before, heapInUse(), form.Rows->count());
    } else if (timerGaps) {
        // Up to the end of the scan, not the tick after it.
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        std::printf("%.6f %d %d\n", static_cast<double>(longestGap) / 1e9, form.Rows->count(), ticks);
    } else if (stopAfter >= 0) {
        std::printf("%.6f %d\n", stopClock.isValid() ? static_cast<double>(stopClock.nsecsElapsed()) / 1e9 : -1.0,
                    form.Rows->count());
    } else {
        std::printf("%.6f %d\n", seconds, form.Rows->count());
    }
    if (list) {
        for (int row = 0; row < form.Rows->count(); ++row) {
            const platform::NativePath &path = form.Rows->listedFile(row).path;
            std::fwrite(path.data(), 1, path.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    return 0;
}
