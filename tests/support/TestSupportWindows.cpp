// Temporary trees, the named fixture trees and tree snapshots on Windows, with std::filesystem and Win32 calls.
#include "support/TestSupport.h"

#include "platform/FolderListing.h"
#include "platform/win32/ExtendedPath.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// NativePath holds UTF-8 here. Building the path from a u8string says so; from a plain char string
// the bytes would be read in the active code page, and names outside ASCII could come out wrong.
fs::path pathOf(const platform::NativePath &path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

// The reverse of pathOf: the path's UTF-16 text goes back to UTF-8 bytes.
platform::NativePath nativeOf(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return platform::NativePath(text.begin(), text.end());
}

std::string withBackslashes(std::string relative)
{
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

// A fresh folder under %TEMP% (GetTempPathW), named at random.
platform::NativePath makeTemporaryFolder()
{
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::random_device seed;
    // When the base folder cannot be found, the error is already set, so no attempt is made and
    // the failure is reported below.
    for (int attempt = 0; attempt < 100 && !error; ++attempt) {
        const fs::path candidate = base / ("kestrune-" + std::to_string(seed()));
        // CreateDirectoryW fails when the name exists, so success means that the folder is new. A
        // clash just leads to another random name, up to 100 times.
        if (::CreateDirectoryW(candidate.c_str(), nullptr))
            return platform::withTrailingSlash(nativeOf(candidate));
    }
    ADD_FAILURE() << "cannot make a temporary folder under " << nativeOf(base);
    return {};
}

// Removes everything at and below a \\?\ path, whatever its length, the
// attributes that keep a file or folder from being removed taken off first;
// links are removed as links, never followed.
bool removeBelow(const std::wstring &path)
{
    // For a link these are the attributes of the link itself, not of its target.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Something already gone counts as removed; any other error means it may still be there.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return ::DeleteFileW(path.c_str()) != 0;
    bool emptied = true;
    // A folder that is a reparse point, such as a symbolic link or a junction, is not listed. It
    // goes straight to RemoveDirectoryW, which removes the link and leaves the target's content
    // alone.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // The recursive call stands left of && so that the remaining entries are still
                // removed after one has failed.
                if (name != L"." && name != L"..")
                    emptied = removeBelow(path + L"\\" + name) && emptied;
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
    }
    return ::RemoveDirectoryW(path.c_str()) != 0 && emptied;
}

} // namespace

TempTree::TempTree()
    : root_(makeTemporaryFolder())
{}

TempTree::~TempTree()
{
    if (!root_.empty())
        removeTree(root_);
}

// The other tree is left with an empty root, so its destructor does not remove the folder that now
// belongs to this one.
TempTree::TempTree(TempTree &&other) noexcept
    : root_(std::exchange(other.root_, {}))
{}

platform::NativePath TempTree::path(const std::string &relative) const
{
    return root_ + withBackslashes(relative);
}

platform::NativePath TempTree::writeFile(const std::string &relative, const std::string &bytes) const
{
    const platform::NativePath full = path(relative);
    std::error_code error;
    // The error is not looked at here: if the folder is missing, the stream below fails to open
    // and the check after the write reports it.
    fs::create_directories(pathOf(full).parent_path(), error);
    std::ofstream out(pathOf(full), std::ios::binary | std::ios::trunc);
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
    std::error_code error;
    fs::create_directories(pathOf(full), error);
    // A folder that exists already is no error for create_directories, so calling this twice for
    // one name passes.
    EXPECT_FALSE(error) << full;
    return full;
}

platform::NativePath TempTree::makeLink(const std::string &relative, const std::string &target) const
{
    const platform::NativePath full = path(relative);
    // The target counts from the folder holding the link: for "photos/loop" and "..", photos/.. is
    // examined. An absolute target replaces the parent part altogether.
    const fs::path resolved = pathOf(full).parent_path() / pathOf(withBackslashes(target));
    // Windows fixes at creation whether a link stands for a file or a folder. A folder target must
    // therefore exist before its link is made; a missing target gets a file link.
    const DWORD flags = fs::is_directory(resolved) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    EXPECT_TRUE(::CreateSymbolicLinkW(pathOf(full).c_str(), pathOf(withBackslashes(target)).c_str(), flags)) << full;
    return full;
}

std::string TempTree::readFile(const std::string &relative) const
{
    std::ifstream in(pathOf(path(relative)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool removeTree(const platform::NativePath &path)
{
    std::wstring target = platform::win32::extendedPath(path);
    // removeBelow adds its own backslash before "*" and before each name, so the path must come
    // without one at the end.
    while (!target.empty() && target.back() == L'\\')
        target.pop_back();
    return removeBelow(target);
}

std::vector<std::string> folderNames(const platform::NativePath &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error argument a folder that cannot be opened yields no entries instead of
    // throwing, so the list is then empty. The iterator leaves out "." and ".." by itself.
    for (const fs::directory_entry &entry : fs::directory_iterator(pathOf(folder), error))
        names.push_back(nativeOf(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The keys use backslashes, as TempTree::path does: the prefix "c\" and then "c\d\" lead to
// "c\d\THUMBS.DB".
void describeTree(const fs::path &folder, const std::string &prefix, SnapshotDetail detail, TreeSnapshot &out)
{
    for (const std::string &name : folderNames(nativeOf(folder))) {
        const fs::path full = folder / pathOf(name);
        std::error_code error;
        // symlink_status examines the link itself. A plain status call would report the target's
        // type, and a link to a parent folder would be entered again and again.
        const fs::file_status status = fs::symlink_status(full, error);
        const DWORD attributes = ::GetFileAttributesW(full.c_str());
        // The attributes are written as a decimal number, so a folder with only the directory
        // attribute shows "attributes 16".
        const std::string identity =
            detail == SnapshotDetail::Identity ? " attributes " + std::to_string(attributes) : std::string();
        if (fs::is_symlink(status)) {
            out[prefix + name] = "link" + identity + " to " + nativeOf(fs::read_symlink(full, error));
        } else if (fs::is_directory(status)) {
            out[prefix + name] = "folder" + identity;
            describeTree(full, prefix + name + "\\", detail, out);
        } else {
            std::ifstream in(full, std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            out[prefix + name] = "file" + identity + " " + content;
        }
    }
}

} // namespace

TreeSnapshot snapshotTree(const platform::NativePath &folder, SnapshotDetail detail)
{
    TreeSnapshot snapshot;
    describeTree(pathOf(folder), "", detail, snapshot);
    return snapshot;
}

platform::ListedFile listedAsScanned(const platform::NativePath &path)
{
    // Read as the scan reads it: the folder's listing, which gives the
    // folder's identity and the entry's identity and change time.
    platform::ListedFile listed{path, {}, {}, 0};
    const platform::NativePath folder = platform::folderPart(path);
    const std::string name = path.substr(folder.size());
    // The predicate picks out one name, compared byte for byte, so an entry that differs only in
    // case is not taken for it.
    const auto contents = platform::readFolder(folder, [&name](const std::string &entry) { return entry == name; });
    EXPECT_TRUE(contents.has_value()) << folder;
    if (!contents)
        return listed;
    // The folder's identity comes from the same listing as the entry's, so the two belong
    // together.
    listed.folder = contents->id;
    for (const platform::FolderEntry &entry : contents->entries) {
        // Without a match listed.file and listed.fileChanged keep their initial values; the loop
        // itself reports nothing.
        if (entry.asked && entry.name == name) {
            listed.file = entry.identity;
            listed.fileChanged = entry.changed;
        }
    }
    EXPECT_TRUE(listed.file.known()) << path;
    return listed;
}

} // namespace testsupport
