// Times the reading of one large folder as it grows from 125,000 to 1,000,000 entries: `kestrune --list` on it, the
// listing alone (platform::readFolder, which keeps every entry), find and, where installed, bfs.
//
//   bench_big_folder --program KESTRUNE [--sizes N,N,...] [--runs N] [--dir FOLDER]
//
// The folder holds one Thumbs.db among empty files named img0000000.jpg and on, so every tool finds the same one
// file, which is checked before anything is timed. At each size every tool runs `runs` times in turn and its best
// time is kept. The figures are ratios measured in this one run: each tool's time per entry against its own at the
// first size, which stays near 1 while the tool reads in linear time (and grows with the size when it does not),
// and each tool's time against find's at the same size.

#include "core/FolderScan.h"
#include "platform/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Options {
    std::string program;
    std::vector<std::size_t> sizes{125000, 250000, 500000, 1000000};
    int runs = 3;
    std::string folder; // in /dev/shm, else under TMPDIR, when empty
};

std::optional<Options> parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--program") {
            options.program = value;
        } else if (name == "--runs") {
            options.runs = std::max(1, std::atoi(value.c_str()));
        } else if (name == "--dir") {
            options.folder = value;
        } else if (name == "--sizes") {
            options.sizes.clear();
            for (std::size_t at = 0; at < value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                options.sizes.push_back(std::strtoull(value.substr(at, comma - at).c_str(), nullptr, 10));
                at = comma + 1;
            }
            std::sort(options.sizes.begin(), options.sizes.end());
        } else {
            return std::nullopt;
        }
    }
    if (options.program.empty() || options.sizes.empty() || options.sizes.front() == 0 || argc % 2 == 0)
        return std::nullopt;
    return options;
}

std::string fileName(std::size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "img%07zu.jpg", index);
    return name;
}

// The benchmark's folder: made empty but for Thumbs.db, grown on demand, and
// removed with its files when the object goes.
class BigFolder {
public:
    explicit BigFolder(const std::string &parent)
    {
        std::string pattern = parent + "/kestrune-big-folder-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        path_ = pattern;
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0 || !make("Thumbs.db"))
            path_.clear();
    }
    ~BigFolder()
    {
        if (fd_ < 0)
            return;
        for (std::size_t i = 0; i < files_; ++i)
            ::unlinkat(fd_, fileName(i).c_str(), 0);
        ::unlinkat(fd_, "Thumbs.db", 0);
        ::close(fd_);
        ::rmdir(path_.c_str());
    }
    BigFolder(const BigFolder &) = delete;
    BigFolder &operator=(const BigFolder &) = delete;

    const std::string &path() const { return path_; }

    // Adds empty files until the folder holds `entries` entries.
    bool growTo(std::size_t entries)
    {
        for (; files_ + 1 < entries; ++files_) {
            if (!make(fileName(files_).c_str()))
                return false;
        }
        return true;
    }

private:
    bool make(const char *name) const
    {
        const int file = ::openat(fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        return file >= 0 && ::close(file) == 0;
    }

    std::string path_;
    int fd_ = -1;
    std::size_t files_ = 0;
};

bool onPath(const std::string &tool)
{
    const char *path = std::getenv("PATH");
    for (std::string rest = path != nullptr ? path : "/usr/bin:/bin"; !rest.empty();) {
        const std::size_t colon = std::min(rest.find(':'), rest.size());
        if (::access((rest.substr(0, colon) + "/" + tool).c_str(), X_OK) == 0)
            return true;
        rest.erase(0, colon + 1);
    }
    return false;
}

// One run of a program, its standard output kept in `output`; the time it
// took in seconds, or a negative number when it could not run or failed.
double runProgram(const std::vector<std::string> &arguments, std::string &output)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    output.clear();
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// A tool timed: a program run on the folder, or the listing in this process.
struct Tool {
    std::string name;
    std::vector<std::string> arguments; // the folder follows; empty for the listing alone
    std::vector<double> best;           // seconds, one per size
};

// The listing alone: every entry kept, as platform::readFolder gives them.
double readWhole(const std::string &folder, std::string &output)
{
    const auto started = std::chrono::steady_clock::now();
    const auto contents = platform::readFolder(
        folder + "/", [](const std::string &name) { return core::MatchesMask(name, "thumbs.db"); });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    output.clear();
    if (!contents)
        return -1;
    for (const platform::FolderEntry &entry : contents->entries) {
        if (entry.asked)
            output += folder + "/" + entry.name + "\n";
    }
    return took;
}

double runTool(const Tool &tool, const std::string &folder, std::string &output)
{
    if (tool.arguments.empty())
        return readWhole(folder, output);
    std::vector<std::string> arguments = tool.arguments;
    arguments.insert(arguments.begin() + 1, folder);
    return runProgram(arguments, output);
}

std::string withThousands(std::size_t number)
{
    const std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

void printRow(const std::string &first, const std::vector<std::string> &cells)
{
    std::printf("%-12s", first.c_str());
    for (const std::string &cell : cells)
        std::printf("  %16s", cell.c_str());
    std::printf("\n");
}

std::string figure(double value, const char *format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "usage: %s --program KESTRUNE [--sizes N,N,...] [--runs N] [--dir FOLDER]\n", argv[0]);
        return 2;
    }
    const Options &options = *parsed;
    const std::string parent = !options.folder.empty()            ? options.folder
                               : ::access("/dev/shm", W_OK) == 0  ? std::string("/dev/shm")
                               : std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR"))
                                                                  : std::string("/tmp");
    std::vector<Tool> tools{{"kestrune --list", {options.program, "--list"}, {}},
                            {"listing alone", {}, {}},
                            {"find", {"find", "-iname", "thumbs.db"}, {}}};
    if (onPath("bfs"))
        tools.push_back({"bfs", {"bfs", "-iname", "thumbs.db"}, {}});
    else
        std::printf("bfs is not installed: timed without it\n");

    BigFolder folder(parent);
    if (folder.path().empty()) {
        std::fprintf(stderr, "could not make a folder in %s: %s\n", parent.c_str(), std::strerror(errno));
        return 1;
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    std::printf("One folder in %s, best of %d runs, %d cores\n\n", parent.c_str(), options.runs, usable);
    std::vector<std::string> names;
    for (const Tool &tool : tools)
        names.push_back(tool.name);
    printRow("entries", names);
    const std::string expected = folder.path() + "/Thumbs.db\n";
    for (const std::size_t size : options.sizes) {
        if (!folder.growTo(size)) {
            std::fprintf(stderr, "could not make %zu files: %s\n", size, std::strerror(errno));
            return 1;
        }
        std::string output;
        for (Tool &tool : tools) {
            if (runTool(tool, folder.path(), output) < 0 || output != expected) {
                std::fprintf(stderr, "%s did not find exactly %s", tool.name.c_str(), expected.c_str());
                return 1;
            }
            tool.best.push_back(1e9);
        }
        for (int run = 0; run < options.runs; ++run) {
            for (Tool &tool : tools)
                tool.best.back() = std::min(tool.best.back(), runTool(tool, folder.path(), output));
        }
        std::vector<std::string> cells;
        for (const Tool &tool : tools)
            cells.push_back(figure(tool.best.back(), "%.3f s"));
        printRow(withThousands(size), cells);
    }

    std::printf("\nTime per entry against that at %s entries (1.00: linear)\n",
                withThousands(options.sizes.front()).c_str());
    printRow("entries", names);
    for (std::size_t i = 1; i < options.sizes.size(); ++i) {
        const double grown = static_cast<double>(options.sizes[i]) / static_cast<double>(options.sizes.front());
        std::vector<std::string> cells;
        for (const Tool &tool : tools)
            cells.push_back(figure(tool.best[i] / tool.best.front() / grown, "%.2f"));
        printRow(withThousands(options.sizes[i]), cells);
    }

    std::printf("\nTime against find's at the same size\n");
    printRow("entries", names);
    for (std::size_t i = 0; i < options.sizes.size(); ++i) {
        std::vector<std::string> cells;
        for (const Tool &tool : tools)
            cells.push_back(figure(tool.best[i] / tools[2].best[i], "%.2f x"));
        printRow(withThousands(options.sizes[i]), cells);
    }
    return 0;
}
