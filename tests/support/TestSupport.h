#pragma once

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TForm1;
class TFrmUpdate2;

namespace testsupport {

// A folder tree in a temporary folder, removed with the object.
class TempTree {
public:
    TempTree();
    const platform::NativePath &root() const { return root_; }
    // Path of a relative name inside the tree (no trailing slash added).
    platform::NativePath path(const std::string &relative) const;
    // Creates the file (and its folders) with the given bytes.
    platform::NativePath writeFile(const std::string &relative, const std::string &bytes) const;
    // Creates the file with `size` bytes of 'x'.
    platform::NativePath makeFile(const std::string &relative, std::uint64_t size) const;
    platform::NativePath makeFolder(const std::string &relative) const;
    // A symbolic link at `relative` pointing to `target` (taken as is).
    platform::NativePath makeLink(const std::string &relative, const std::string &target) const;
    std::string readFile(const std::string &relative) const;

private:
    QTemporaryDir dir_;
    platform::NativePath root_;
};

// Closes every message box that opens while it lives, recording caption and
// text of each ("caption|text").
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher &) = delete;
    MessageBoxCatcher &operator=(const MessageBoxCatcher &) = delete;
    const QStringList &seen() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The main window and the update dialog as the program creates them, with the
// program's globals reset. The program folder is `programFolder` when given
// (Langs/ and sound/ are looked for there), else a fresh empty folder.
class ProgramWindows {
public:
    explicit ProgramWindows(const platform::NativePath &programFolder = {});
    ~ProgramWindows();
    TForm1 &form() const { return *form_; }
    TFrmUpdate2 &dialog() const { return *dialog_; }
    // Runs the event loop briefly, so that pending timers fire.
    static void settle(int milliseconds = 20);

private:
    std::unique_ptr<QTemporaryDir> ownFolder_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TFrmUpdate2> dialog_;
};

// The captions of the result list's rows, in order.
QStringList rowCaptions(const TForm1 &form);

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> folderNames(const platform::NativePath &folder);

// Everything below a folder by relative path: kind, permissions, inode and a
// digest of the content; links by their target, never followed. Two equal
// snapshots mean that no file was changed, replaced, moved or removed.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshotTree(const platform::NativePath &folder);

// The file at `path` as a scan lists it: the identity of its folder (links on
// the way followed) and of the entry itself (a link not followed).
platform::ListedFile listedAsScanned(const platform::NativePath &path);

// Files larger than this process may write fail with EFBIG while it lives,
// standing in for a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace testsupport
