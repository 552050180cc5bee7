// Times the Delete command with "Permanently delete files" on, through the
// real window, against `shred -n 3 -z -u` on copies of the same files: both
// make four overwriting passes, flush each to disk and delete the file.
//
//   bench_delete [--rounds N] [--small-files N] [--small-kib N] [--large-mib N] [--dir FOLDER]
//
// Each round builds fresh files, times both tools (their order alternates
// from round to round) and the medians are compared.

#include "qt/Application.h"
#include "qt/FrequentPump.h"
#include "qt/Unit1.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Options {
    int rounds = 3;
    int smallFiles = 1000;
    std::uint64_t smallBytes = 20 * 1024;
    std::uint64_t largeBytes = 256ull * 1024 * 1024;
    QString folder; // under TMPDIR when empty
};

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const QString &value = arguments[i + 1];
        if (name == QLatin1String("--rounds"))
            options.rounds = std::max(1, value.toInt());
        else if (name == QLatin1String("--small-files"))
            options.smallFiles = std::max(1, value.toInt());
        else if (name == QLatin1String("--small-kib"))
            options.smallBytes = value.toULongLong() * 1024;
        else if (name == QLatin1String("--large-mib"))
            options.largeBytes = value.toULongLong() * 1024 * 1024;
        else if (name == QLatin1String("--dir"))
            options.folder = value;
    }
    return options;
}

void writeRandomFile(const std::string &path, std::uint64_t size, std::mt19937_64 &random)
{
    std::vector<std::uint64_t> chunk(1 << 16);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint64_t left = size;
    while (left > 0) {
        for (auto &word : chunk)
            word = random();
        const auto step = std::min<std::uint64_t>(left, chunk.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char *>(chunk.data()), static_cast<std::streamsize>(step));
        left -= step;
    }
}

// `count` folders with one thumbs.db each, under `root`; returns the files.
std::vector<std::string> makeFiles(const std::string &root, int count, std::uint64_t size, std::mt19937_64 &random)
{
    ::mkdir(root.c_str(), 0755);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/d%05d", i);
        const std::string folder = root + name;
        ::mkdir(folder.c_str(), 0755);
        files.push_back(folder + "/thumbs.db");
        writeRandomFile(files.back(), size, random);
    }
    return files;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Scans the folder (not timed), then times the Delete command.
double timeKestrune(TForm1 &form, const std::string &root, int expectedRows)
{
    form.Edit1->setText(QString::fromStdString(root));
    form.btnScanClick();
    if (form.Rows->count() != expectedRows) {
        std::fprintf(stderr, "scan found %d files, expected %d\n", form.Rows->count(), expectedRows);
        std::exit(EXIT_FAILURE);
    }
    const auto start = std::chrono::steady_clock::now();
    form.btnDeleteClick();
    const double seconds = secondsSince(start);
    for (int row = 0; row < form.Rows->count(); ++row) {
        const QModelIndex status = form.Rows->index(row, static_cast<int>(app::ListColumn::Status));
        if (form.Rows->data(status, Qt::DisplayRole).toString() != QLatin1String("Deleted!")) {
            std::fprintf(stderr, "row %d was not deleted\n", row);
            std::exit(EXIT_FAILURE);
        }
    }
    return seconds;
}

double timeShred(const std::vector<std::string> &files)
{
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("-z"), QStringLiteral("-u")};
    for (const std::string &file : files)
        arguments << QString::fromStdString(file);
    QProcess shred;
    const auto start = std::chrono::steady_clock::now();
    shred.start(QStringLiteral("shred"), arguments);
    if (!shred.waitForFinished(-1) || shred.exitStatus() != QProcess::NormalExit || shred.exitCode() != 0) {
        std::fprintf(stderr, "shred failed: %s\n", shred.readAllStandardError().constData());
        std::exit(EXIT_FAILURE);
    }
    return secondsSince(start);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Comparison {
    std::vector<double> kestrune;
    std::vector<double> shred;
};

Comparison compare(TForm1 &form, const std::string &base, int files, std::uint64_t size, int rounds)
{
    std::mt19937_64 random(12345);
    Comparison result;
    for (int round = 0; round < rounds; ++round) {
        const std::string ours = base + "/kestrune";
        const std::string theirs = base + "/shred";
        makeFiles(ours, files, size, random);
        const std::vector<std::string> copies = makeFiles(theirs, files, size, random);
        ::sync();
        if (round % 2 == 0) {
            result.kestrune.push_back(timeKestrune(form, ours, files));
            result.shred.push_back(timeShred(copies));
        } else {
            result.shred.push_back(timeShred(copies));
            result.kestrune.push_back(timeKestrune(form, ours, files));
        }
        std::filesystem::remove_all(ours);
        std::filesystem::remove_all(theirs);
    }
    return result;
}

void report(const char *label, const Comparison &c, int files, double target)
{
    const double ours = median(c.kestrune);
    const double theirs = median(c.shred);
    const double ratio = ours / theirs;
    std::printf("%-34s kestrune %8.3f s  shred %8.3f s", label, ours, theirs);
    if (files > 1)
        std::printf("  (%.2f ms vs %.2f ms per file)", 1000 * ours / files, 1000 * theirs / files);
    std::printf("  ratio %.2f (target <= %.1f) %s\n", ratio, target, ratio <= target ? "ok" : "OVER");
}

// Cost of the pump that runs before every block of a wipe, next to a full
// dispatch round, with the window up and nothing waiting.
void reportPumpCost()
{
    constexpr int kCalls = 262144; // one per block of four passes over 256 MiB
    auto start = std::chrono::steady_clock::now();
    {
        qt::FrequentPump events;
        for (int i = 0; i < kCalls; ++i)
            events.pump();
    }
    const double frequent = secondsSince(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i)
        qt::pumpMessages();
    const double full = secondsSince(start);
    std::printf("message pump before each 4 KiB block: %.2f us per call, %.3f s per 256 MiB wipe "
                "(a full dispatch round: %.2f us, %.3f s)\n",
                1e6 * frequent / kCalls, frequent, 1e6 * full / kCalls, full);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The setting "Permanently delete files" is saved when it changes; keep
    // that away from the settings of the person running the benchmark.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());

    TApplication application(argc, argv);
    const Options options = parseOptions(QCoreApplication::arguments());
    QTemporaryDir work(options.folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/kestrune-bench-XXXXXX")
                                                : options.folder + QStringLiteral("/kestrune-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot create a work folder\n");
        return EXIT_FAILURE;
    }

    // The window alone, as the Delete command needs it; no update dialog, so
    // no update check runs in the middle of a timing.
    TForm1 form;
    form.Timer1->stop();
    form.show();
    form.CheckBox1->setChecked(true);

    const std::string base = work.path().toStdString();
    std::printf("Delete with \"Permanently delete files\" on vs shred -n 3 -z -u; median of %d rounds, in %s\n",
                options.rounds, base.c_str());
    const Comparison small = compare(form, base, options.smallFiles, options.smallBytes, options.rounds);
    char label[64];
    std::snprintf(label, sizeof label, "%d files of %llu KiB:", options.smallFiles,
                  static_cast<unsigned long long>(options.smallBytes / 1024));
    report(label, small, options.smallFiles, 1.6);
    const Comparison large = compare(form, base, 1, options.largeBytes, options.rounds);
    std::snprintf(label, sizeof label,
                  "1 file of %llu MiB:", static_cast<unsigned long long>(options.largeBytes / (1024 * 1024)));
    report(label, large, 1, 1.1);
    reportPumpCost();
    return EXIT_SUCCESS;
}
