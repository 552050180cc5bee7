#include "support/TestSupport.h"

#include "core/TextLookup.h"
#include "platform/FolderHandle.h"
#include "qt/Unit1.h"
#include "qt/Unit1Update.h"
#include "qt/uFrmUpdate2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
void makeParents(const platform::NativePath &path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}
} // namespace

TempTree::TempTree()
    : root_(dir_.path().toStdString() + "/")
{
    EXPECT_TRUE(dir_.isValid());
}

platform::NativePath TempTree::path(const std::string &relative) const
{
    return root_ + relative;
}

platform::NativePath TempTree::writeFile(const std::string &relative, const std::string &bytes) const
{
    const platform::NativePath full = path(relative);
    makeParents(full);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << full;
    return full;
}

platform::NativePath TempTree::makeFile(const std::string &relative, std::uint64_t size) const
{
    return writeFile(relative, std::string(static_cast<std::size_t>(size), 'x'));
}

platform::NativePath TempTree::makeFolder(const std::string &relative) const
{
    const platform::NativePath full = path(relative);
    makeParents(full + "/");
    return full;
}

platform::NativePath TempTree::makeLink(const std::string &relative, const std::string &target) const
{
    const platform::NativePath full = path(relative);
    makeParents(full);
    EXPECT_EQ(::symlink(target.c_str(), full.c_str()), 0) << full;
    return full;
}

std::string TempTree::readFile(const std::string &relative) const
{
    std::ifstream in(path(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct MessageBoxCatcher::State {
    QTimer timer;
    QStringList seen;
};

MessageBoxCatcher::MessageBoxCatcher()
    : state_(std::make_unique<State>())
{
    state_->timer.setInterval(5);
    QObject::connect(&state_->timer, &QTimer::timeout, [state = state_.get()] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box == nullptr || !box->isVisible())
                continue;
            state->seen << box->windowTitle() + QLatin1Char('|') + box->text();
            box->done(QMessageBox::Ok);
        }
    });
    state_->timer.start();
}

MessageBoxCatcher::~MessageBoxCatcher() = default;

const QStringList &MessageBoxCatcher::seen() const
{
    return state_->seen;
}

ProgramWindows::ProgramWindows(const platform::NativePath &programFolder)
{
    bStop = 0;
    SetCurrentLanguageFile({});
    platform::NativePath folder = programFolder;
    if (folder.empty()) {
        ownFolder_ = std::make_unique<QTemporaryDir>();
        folder = ownFolder_->path().toStdString() + "/";
    }
    platform::overrideExecutablePathForTesting(platform::withTrailingSlash(folder) + "kestrune");
    form_ = std::make_unique<TForm1>();
    dialog_ = std::make_unique<TFrmUpdate2>();
    ConnectUpdateDialog(*form_, *dialog_);
    // Tests run the automatic update check themselves when they want it; a
    // test that handles events for six seconds must not start a real query.
    dialog_->Timer1->stop();
}

ProgramWindows::~ProgramWindows()
{
    dialog_.reset();
    form_.reset();
    platform::overrideExecutablePathForTesting({});
    bStop = 0;
    SetCurrentLanguageFile({});
}

void ProgramWindows::settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

QStringList rowCaptions(const TForm1 &form)
{
    QStringList captions;
    for (int row = 0; row < form.Rows->count(); ++row)
        captions << form.Rows->caption(row);
    return captions;
}

std::vector<std::string> folderNames(const platform::NativePath &folder)
{
    std::vector<std::string> names;
    DIR *directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return names;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
void describeTree(const platform::NativePath &folder, const std::string &prefix, TreeSnapshot &out)
{
    for (const std::string &name : folderNames(folder)) {
        const platform::NativePath full = folder + "/" + name;
        struct stat info {};
        if (::lstat(full.c_str(), &info) != 0)
            continue;
        const std::string common =
            " mode " + std::to_string(info.st_mode & 07777) + " inode " + std::to_string(info.st_ino);
        if (S_ISLNK(info.st_mode)) {
            char target[4096] = {};
            const ssize_t length = ::readlink(full.c_str(), target, sizeof target - 1);
            out[prefix + name] =
                "link" + common + " to " + std::string(target, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        } else if (S_ISDIR(info.st_mode)) {
            out[prefix + name] = "folder" + common;
            describeTree(full, prefix + name + "/", out);
        } else {
            std::ifstream in(full, std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            out[prefix + name] =
                "file" + common + " sha256 " +
                QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Sha256)
                    .toHex()
                    .toStdString();
        }
    }
}
} // namespace

TreeSnapshot snapshotTree(const platform::NativePath &folder)
{
    TreeSnapshot snapshot;
    describeTree(folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder, "",
                 snapshot);
    return snapshot;
}

platform::ListedFile listedAsScanned(const platform::NativePath &path)
{
    platform::ListedFile listed{path, {}, {}};
    const platform::NativePath folder = platform::folderPart(path);
    const platform::OpenedFolder opened = platform::openFolderAt(platform::kWorkingFolder, folder);
    EXPECT_TRUE(opened.valid()) << folder;
    if (!opened.valid())
        return listed;
    listed.folder = platform::identityOf(opened.fd.get()).value_or(platform::FileIdentity{});
    struct stat info {};
    const std::string name = path.substr(folder.size());
    EXPECT_EQ(::fstatat(opened.fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0) << path;
    listed.file = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return listed;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
}

} // namespace testsupport
