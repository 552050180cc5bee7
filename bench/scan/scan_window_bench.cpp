// Times the scan inside the real main window: from the Scan click to the
// final caption of the File column, with every row really added to the list.
//
//   scan_window_bench FOLDER [--list]          one timed scan; prints "seconds rows"
//   scan_window_bench FOLDER --memory          heap bytes in use before and after the scan, and rows
//   scan_window_bench FOLDER --stop-after MS   clicks Stop MS after the scan starts and
//                                              prints the time from that click to the end
//   scan_window_bench FOLDER --timer-gaps [--follow-end|--again]
//                                              runs a 10 ms timer in the window during the
//                                              scan and up to the end of the Scan command
//                                              (the caption, the buttons, the sound); prints
//                                              the longest time between two of its ticks
//                                              (seconds), rows, the ticks, when the longest
//                                              gap ended (seconds after the click) and the
//                                              rows then; --follow-end keeps the list
//                                              scrolled to its last row while rows arrive,
//                                              --again times a second scan, which first
//                                              empties the list of the first one's rows
// --list prints the rows' paths (one per line, raw bytes) after the figures. The window
// is drawn off screen unless QT_QPA_PLATFORM names another platform (xcb under Xvfb).

#include "qt/Application.h"
#include "qt/Unit1.h"
#include "qt/uFrmUpdate2.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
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
    const bool followEnd = timerGaps && argc > 3 && std::strcmp(argv[3], "--follow-end") == 0;
    const bool again = timerGaps && argc > 3 && std::strcmp(argv[3], "--again") == 0;

    form.Edit1->setText(QString::fromLocal8Bit(argv[1]));
    if (again)
        form.btnScan->click();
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
    QElapsedTimer sinceClick;
    qint64 longestGap = 0;
    qint64 longestGapEnded = 0;
    int rowsAtLongestGap = 0;
    int ticks = 0;
    const auto tick = [&] {
        if (sinceTick.nsecsElapsed() > longestGap) {
            longestGap = sinceTick.nsecsElapsed();
            longestGapEnded = sinceClick.nsecsElapsed();
            rowsAtLongestGap = form.Rows->count();
        }
        sinceTick.start();
    };
    if (followEnd)
        QObject::connect(form.Rows, &QAbstractItemModel::rowsInserted, form.ListView1,
                         &QAbstractItemView::scrollToBottom);
    if (timerGaps) {
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            tick();
            ++ticks;
        });
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.start(10);
        sinceTick.start();
    }
    sinceClick.start();
    form.btnScan->click();
    const auto end = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();

    if (memory) {
        // Let the reading thread finish going away before counting.
        QThread::msleep(300);
        QApplication::processEvents();
        std::printf("%ld %ld %d\n", before, heapInUse(), form.Rows->count());
    } else if (timerGaps) {
        // Up to the end of the Scan command, not the tick after it.
        tick();
        std::printf("%.6f %d %d %.6f %d\n", static_cast<double>(longestGap) / 1e9, form.Rows->count(), ticks,
                    static_cast<double>(longestGapEnded) / 1e9, rowsAtLongestGap);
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
