// Times the settings-store reader on a large store file and the registry
// functions on a large store, so that a slow step shows as a number.
//
//   bench_store [--values N] [--rounds N]
//
// The store holds N values (80,000 by default) of the kinds a store holds:
// Booleans, texts and hex data. Prints the median of the rounds for a parse
// of the file, a write of the file, the first registry read of the large
// store, and the reads after it while the file stays unchanged.

#include "core/uRegistryFunctions.h"
#include "text/RegistryText.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Options {
    int values = 80000;
    int rounds = 5;
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--values") == 0)
            options.values = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            options.rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    return options;
}

std::string largeStore(int values)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\n";
    for (int i = 0; i < values; ++i) {
        const std::string name = "\"Value" + std::to_string(i) + "\"=";
        switch (i % 3) {
        case 0:
            text += name + "dword:00000001\n";
            break;
        case 1:
            text += name + "\"C:\\\\Users\\\\someone\\\\Documents\\\\" + std::to_string(i) + "\"\n";
            break;
        default:
            text += name + "hex:01,02,03,04,05,06,07,08\n";
            break;
        }
    }
    return text;
}

double medianMilliseconds(int rounds, const std::function<void()> &step)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    const std::string bytes = largeStore(options.values);
    std::printf("store: %d values, %.1f MB\n", options.values, static_cast<double>(bytes.size()) / 1e6);

    std::optional<registry::RegistryDocument> document;
    const double parse = medianMilliseconds(options.rounds, [&] { document = registry::parseRegistryFile(bytes); });
    if (!document) {
        std::fprintf(stderr, "the generated store did not parse\n");
        return EXIT_FAILURE;
    }
    std::printf("parse:  %10.1f ms\n", parse);

    std::string written;
    const double format =
        medianMilliseconds(options.rounds, [&] { written = registry::formatRegistryFile(*document); });
    std::printf("format: %10.1f ms\n", format);

    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    std::filesystem::create_directories(folder.path().toStdString() + "/Norvasel");
    std::ofstream(folder.path().toStdString() + "/Norvasel/Kestrune.reg", std::ios::binary) << bytes;
    const std::string name = "Value" + std::to_string(options.values - 1);
    bool found = false;
    const double firstRead = medianMilliseconds(
        1, [&] { found = core::RegValueExists(core::HKEY_CURRENT_USER, core::sRegKey, name).value; });
    std::printf("first registry read of the large store: %10.1f ms%s\n", firstRead, found ? "" : " (value not found!)");
    const double read = medianMilliseconds(
        options.rounds, [&] { found = core::RegValueExists(core::HKEY_CURRENT_USER, core::sRegKey, name).value; });
    std::printf("later reads, store unchanged:             %10.1f ms%s\n", read, found ? "" : " (value not found!)");
    return found ? EXIT_SUCCESS : EXIT_FAILURE;
}
