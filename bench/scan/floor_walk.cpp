// The floor of the scan benchmark: one thread that lists a tree with getdents64 and nothing else, as fast as a walk
// on one thread can be.
//
//   floor_walk FOLDER      prints each thumbs.db (any case) outside hidden folders, one path a line
//
// It opens each folder below its parent's descriptor, lists it straight into one buffer and goes into every
// sub-folder whose name does not start with a dot; links are not followed (as find and bfs do by default), and the
// names are matched without building a string. It knows no identities, no DOS bits, no read-ahead, no order but
// the disk's: what is left of the scan's work once everything the scan adds is taken away.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Record {
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

bool isThumbsDb(const char *name)
{
    static const char kMask[] = "thumbs.db";
    for (std::size_t i = 0; i < sizeof kMask; ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kMask[i])
            return false;
    }
    return true;
}

void walk(int folder, std::string &path, std::vector<char> &buffer)
{
    std::vector<std::string> below;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            const auto *record = reinterpret_cast<const Record *>(buffer.data() + at);
            at += record->length;
            if (record->name[0] == '.')
                continue;
            unsigned char type = record->type;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(folder, record->name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
            }
            if (type == DT_DIR)
                below.emplace_back(record->name);
            else if (isThumbsDb(record->name)) {
                std::fwrite(path.data(), 1, path.size(), stdout);
                std::fputs(record->name, stdout);
                std::fputc('\n', stdout);
            }
        }
    }
    const std::size_t length = path.size();
    for (const std::string &name : below) {
        const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub < 0)
            continue;
        path.append(name).push_back('/');
        walk(sub, path, buffer);
        path.resize(length);
        ::close(sub);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const int top = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return 1;
    std::string path = argv[1];
    if (path.back() != '/')
        path.push_back('/');
    std::vector<char> buffer(64 * 1024);
    walk(top, path, buffer);
    return 0;
}
