// Times the scan engine alone, without the window: the one walk the window's
// scan runs, with found files collected in memory and no events to handle.
//
//   scan_engine_bench FOLDER [--list] [--readers N]     prints "seconds files"

#include "core/FolderScan.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--list] [--readers N]\n", argv[0]);
        return 2;
    }
    bool list = false;
    core::WalkHooks hooks;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0)
            list = true;
        else if (std::strcmp(argv[i], "--readers") == 0 && i + 1 < argc)
            hooks.readers = static_cast<std::size_t>(std::atoi(argv[++i]));
    }
    std::vector<std::string> found;
    const auto start = std::chrono::steady_clock::now();
    hooks.onFile = [&found](const core::FoundFile &file) { found.push_back(file.listed.path); };
    core::WalkFolders(argv[1], "thumbs.db", true, hooks);
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.6f %zu\n", std::chrono::duration<double>(end - start).count(), found.size());
    if (list) {
        for (const std::string &path : found) {
            std::fwrite(path.data(), 1, path.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    return 0;
}
