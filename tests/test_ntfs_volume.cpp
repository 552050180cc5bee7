// Scan, Delete and the wipe on a real NTFS volume mounted through ntfs-3g,
// with the DOS hidden, system and read-only bits set on folders and files.

#include "core/FileRemoval.h"
#include "core/FileWipe.h"
#include "qt/Unit1.h"
#include "support/TestSupport.h"
#include "qt/PathText.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ProgramWindows;
using testsupport::rowCaptions;
using testsupport::TempTree;

// These are DOS attribute bits and may be or-ed together: kHidden | kSystem is 0x6, which setBits
// writes out as 0x00000006.
constexpr unsigned kReadOnly = 0x1;
constexpr unsigned kHidden = 0x2;
constexpr unsigned kSystem = 0x4;

// Falls back to the sbin folders because the PATH of an ordinary user often lacks them. The result
// is empty when the tool is in neither place, and SetUp turns that into a skip.
QString tool(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty()
               ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               : onPath;
}

// Runs a tool to its end; its error output when it failed, else nothing.
std::optional<std::string> runFailing(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that could not be started also ends up here, not only one that ran longer than a
    // minute.
    if (!process.waitForFinished(60000))
        return "did not finish";
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return std::nullopt;
    // This may be an empty string, so callers must test whether a value is present, not whether it
    // has text.
    return process.readAllStandardError().trimmed().toStdString();
}

// A fresh 16 MB NTFS volume mounted through ntfs-3g for each test, unmounted
// on every way out of it.
class NtfsVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QStringList tools{QStringLiteral("mkntfs"), QStringLiteral("ntfs-3g"), QStringLiteral("setfattr"),
                                QStringLiteral("umount")};
        for (const QString &name : tools) {
            // Skipping leaves SetUp at once and the test body does not run, but TearDown still
            // does.
            if (tool(name).isEmpty())
                GTEST_SKIP() << name.toStdString() << " is not installed (Debian: ntfs-3g, attr)";
        }
        const QString image = QString::fromStdString(tree.path("volume.img"));
        QFile file(image);
        // The file's length, 16 * 1024 * 1024 = 16777216 bytes, sets the size of the volume that
        // mkntfs makes in it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(16 * 1024 * 1024));
        file.close();
        // -F is needed because the target is a regular file and not a block device; -Q skips
        // zeroing the volume.
        if (const auto error = runFailing(tool(QStringLiteral("mkntfs")), {"-F", "-Q", "-q", image}))
            GTEST_SKIP() << "mkntfs cannot make a volume here: " << *error;
        mountPoint_ = tree.makeFolder("mnt");
        if (const auto error =
                runFailing(tool(QStringLiteral("ntfs-3g")), {image, QString::fromStdString(mountPoint_)}))
            GTEST_SKIP() << "ntfs-3g cannot mount here (needs FUSE and the right to mount): " << *error;
        // Set only once the mount has succeeded, so that TearDown leaves a skipped or failed
        // set-up alone.
        mounted_ = true;
    }

    void TearDown() override
    {
        if (!mounted_)
            return;
        const QString umount = tool(QStringLiteral("umount"));
        const QString point = QString::fromStdString(mountPoint_);
        // A plain unmount fails while something on the volume is still in use; the lazy one
        // detaches it from the folder tree anyway. Both happen before the members, and with them
        // the temporary tree, are destroyed.
        if (runFailing(umount, {point})) {
            EXPECT_EQ(runFailing(umount, {QStringLiteral("-l"), point}), std::nullopt);
        }
    }

    platform::NativePath onVolume(const std::string &relative) const { return mountPoint_ + "/" + relative; }

    platform::NativePath makeFile(const std::string &relative, std::size_t size = 100) const
    {
        // Makes each parent folder in turn: "photos/2019/Thumbs.db" gives "photos", then
        // "photos/2019". The result of mkdir is ignored because an earlier call may have made the
        // folder; a real failure shows up when the file is opened.
        for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
            ::mkdir(onVolume(relative.substr(0, slash)).c_str(), 0755);
        const platform::NativePath path = onVolume(relative);
        std::FILE *out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr) << path;
        if (out != nullptr) {
            const std::string bytes(size, 'x');
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return path;
    }

    // Sets the DOS attribute bits of a file or folder on the volume.
    void setBits(const std::string &relative, unsigned bits) const
    {
        char value[16];
        std::snprintf(value, sizeof value, "0x%08x", bits);
        // The attribute takes its 32 bits with the highest byte first, so the hexadecimal text can
        // be passed as printed, whatever the byte order of the machine.
        EXPECT_EQ(runFailing(tool(QStringLiteral("setfattr")),
                             {QStringLiteral("-n"), QStringLiteral("system.ntfs_attrib_be"), QStringLiteral("-v"),
                              QString::fromLatin1(value), QString::fromStdString(onVolume(relative))}),
                  std::nullopt)
            << relative;
    }

    QString shown(const std::string &relative) const { return qt::displayText(onVolume(relative)); }

    TempTree tree;
    ProgramWindows windows;
    platform::NativePath mountPoint_;
    bool mounted_ = false;
};

// Names of the files (not folders) opened below the watched folders while it
// lives.
class FileOpenWatch {
public:
    // Non-blocking, so that openedFiles stops at an empty queue instead of waiting for more
    // events. Watches do not reach into subfolders, so every folder of interest must be listed.
    explicit FileOpenWatch(const std::vector<platform::NativePath> &folders)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const platform::NativePath &folder : folders)
            EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0) << folder;
    }
    ~FileOpenWatch() { ::close(fd_); }
    FileOpenWatch(const FileOpenWatch &) = delete;
    FileOpenWatch &operator=(const FileOpenWatch &) = delete;

    // Reading takes the events out of the queue, so a second call reports only what was opened
    // since the first.
    std::vector<std::string> openedFiles() const
    {
        std::vector<std::string> names;
        // Room for at least 64 events with the longest possible name. A buffer too small for the
        // next event would make read fail and end the loop early.
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_OPEN) != 0 && (event->mask & IN_ISDIR) == 0 && event->len > 0)
                    names.emplace_back(event->name);
                // Events vary in size: len counts the name together with its padding, and is 0
                // when there is no name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd_;
};

TEST_F(NtfsVolume, ScanEntersNoHiddenOrSystemFolderAndFindsEveryThumbsDbWithoutOpeningFiles)
{
    makeFile("Thumbs.db");
    makeFile("photos/Thumbs.db");
    makeFile("photos/2019/Thumbs.db");
    makeFile("photos/2019/beach.jpg");
    makeFile("photos/2019/notes.txt");
    makeFile("Hidden/Thumbs.db");
    makeFile("System/Thumbs.db");
    makeFile("photos/Both/deeper/Thumbs.db");
    setBits("Thumbs.db", kHidden | kSystem);
    setBits("photos/Thumbs.db", kReadOnly);
    setBits("photos/2019/Thumbs.db", kHidden);
    setBits("photos/2019/beach.jpg", kHidden | kSystem);
    setBits("Hidden", kHidden);
    setBits("System", kSystem);
    setBits("photos/Both", kHidden | kSystem);

    // Must come after makeFile and setBits, whose own opens would otherwise be reported, and
    // before the scan.
    const FileOpenWatch watch({onVolume(""), onVolume("photos"), onVolume("photos/2019")});
    ScanFolder(mountPoint_, "thumbs.db", true);
    QStringList rows = rowCaptions(windows.form());
    // The order in which a folder lists its entries is not fixed. Sorting goes by character code,
    // so after the common mount path "Thumbs.db" precedes "photos/2019/Thumbs.db", and '2'
    // precedes 'T' within "photos".
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QStringList{shown("Thumbs.db"), shown("photos/2019/Thumbs.db"), shown("photos/Thumbs.db")}));
    // Only folders' bits decide anything, so only folders are opened.
    EXPECT_EQ(watch.openedFiles(), std::vector<std::string>{});
}

struct Removal {
    const char *name;
    bool wipe;
};

// The fixture's SetUp runs for each parameter, so the plain delete and the wipe each get a volume
// of their own.
class NtfsRemoval : public NtfsVolume, public ::testing::WithParamInterface<Removal> {};

TEST_P(NtfsRemoval, RemovesAHiddenSystemReadOnlyFile)
{
    // At 20000 bytes the content is too large to sit inside the file's NTFS record and occupies
    // clusters, unlike the 100 bytes makeFile writes by default.
    const platform::NativePath path = makeFile("photos/Thumbs.db", 20000);
    setBits("photos/Thumbs.db", kReadOnly | kHidden | kSystem);
    EXPECT_TRUE(GetParam().wipe ? WipeFile(path, 3, DeleteControls{}) : RemoveFile(path, false, DeleteControls{}));
    struct stat info {};
    // ENOENT tells a file that is gone from one that merely cannot be examined.
    EXPECT_EQ(::lstat(path.c_str(), &info), -1);
    EXPECT_EQ(errno, ENOENT);
    // An empty folder also rules out that the file survives under another name.
    EXPECT_EQ(testsupport::folderNames(onVolume("photos")), std::vector<std::string>{});
}

// The name becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(NtfsVolume, NtfsRemoval,
                         ::testing::Values(Removal{"PlainDelete", false}, Removal{"Wipe", true}),
                         [](const ::testing::TestParamInfo<Removal> &param) { return param.param.name; });

} // namespace
