// The Recycle Bin on Windows: the shell's delete with undo, the drive checked first, and a second name that keeps a
// file the shell would delete outright.

#include "platform/Trash.h"

#include "platform/FileOps.h"
#include "platform/UniqueHandle.h"
#include "platform/WideText.h"
#include "platform/win32/ExtendedPath.h"
#include "platform/win32/Handles.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace platform {
namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";
// Tries at a free second name before the numbers are drawn from a wider range.
constexpr int kSecondNameTries = 50;
constexpr int kFirstNameRange = 4999;
constexpr int kWideNameRange = 999999;

// Leaves COM's apartment again if this call entered it: the shell's file
// operation runs its Recycle Bin through COM.
class ComApartment {
public:
    ComApartment()
        : entered_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    {}
    ~ComApartment()
    {
        if (entered_)
            ::CoUninitialize();
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool entered_;
};

// The full path as the shell takes it: without the \\?\ prefix, which it
// does not read (a share as \\server\share\...).
std::wstring shellPathOf(const NativePath &path)
{
    const std::wstring extended = win32::extendedPath(path);
    if (extended.starts_with(kExtendedUncPrefix))
        return L"\\\\" + extended.substr(kExtendedUncPrefix.size());
    if (extended.starts_with(kExtendedPrefix))
        return extended.substr(kExtendedPrefix.size());
    return extended;
}

// The number of items in the Recycle Bin of the path's drive; nothing when
// the drive has no Recycle Bin. Only fixed drives have one: on a share, a
// removable, optical or RAM drive the shell deletes.
std::optional<std::int64_t> itemsInRecycleBin(const std::wstring &path)
{
    if (path.starts_with(L"\\\\"))
        return std::nullopt;
    wchar_t root[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1) || ::GetDriveTypeW(root) != DRIVE_FIXED)
        return std::nullopt;
    SHQUERYRBINFO bin{};
    bin.cbSize = sizeof bin;
    if (FAILED(::SHQueryRecycleBinW(root, &bin)))
        return std::nullopt;
    return bin.i64NumItems;
}

bool volumeKeepsSecondNames(const std::wstring &path)
{
    wchar_t root[MAX_PATH + 1] = {};
    DWORD flags = 0;
    return ::GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1) &&
           ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_SUPPORTS_HARD_LINKS) != 0;
}

UniqueHandle duplicated(NativeHandle handle)
{
    HANDLE copy = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, reinterpret_cast<HANDLE>(handle), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return UniqueHandle();
    return UniqueHandle(reinterpret_cast<NativeHandle>(copy));
}

bool sameFile(const FileIdentity &a, const FileIdentity &b)
{
    return a.device == b.device && a.inode == b.inode;
}

// The entry `name` of the open folder, when it is the file of `identity`: its
// facts, with its number of names.
std::optional<win32::HandleFacts> factsIfSameFile(NativeHandle folder, const NativePath &name,
                                                  const FileIdentity &identity)
{
    const win32::OpenedEntry entry = win32::openEntryIn(folder, name, FILE_READ_ATTRIBUTES);
    auto facts = win32::factsOf(entry.handle.get());
    if (!facts || !sameFile(facts->identity, identity))
        return std::nullopt;
    return facts;
}

// A second name given to the listed file in its folder: empty when none
// could be given, with the system's reason. It is removed only once the file
// is known to have another name, never when that cannot be told: it may be
// the only name left.
struct SecondName {
    NativePath name;
    std::uint32_t links = 0; // the file's number of names with this one
    SystemError error;
};

// Gives the file at `path` in the open folder `folder` a second name there,
// "$TMP<n>.tmp" with a number drawn at random (drawn again while the name is
// taken), and checks that it names the held file. CreateHardLinkW links what the path names at that moment; should
// another file have taken the path meanwhile, its new name is removed again.
SecondName makeSecondName(NativeHandle folder, const NativePath &path, const FileIdentity &identity)
{
    SecondName second;
    std::mt19937 draw{std::random_device{}()};
    const std::wstring existing = win32::extendedPath(path);
    const NativePath folderPath = folderPart(path);
    for (int attempt = 0;; ++attempt) {
        const int range = attempt < kSecondNameTries ? kFirstNameRange : kWideNameRange;
        const NativePath name = "$TMP" + std::to_string(std::uniform_int_distribution<int>(0, range)(draw)) + ".tmp";
        if (::CreateHardLinkW(win32::extendedPath(folderPath + name).c_str(), existing.c_str(), nullptr)) {
            second.name = name;
            break;
        }
        second.error = SystemError::last();
        if (!second.error.nameTaken() || attempt == 2 * kSecondNameTries)
            return second;
    }
    if (const auto facts = factsIfSameFile(folder, second.name, identity)) {
        second.links = facts->links;
        second.error = {};
        return second;
    }
    SystemError ignored;
    HeldFile stray = HeldFile::open(duplicated(folder), second.name, ignored);
    static_cast<void>(stray.remove());
    second.name.clear();
    second.error = {};
    return second;
}

// The Windows error that a result of SHFileOperationW stands for. Besides
// the Windows errors it passes on, it has codes of its own from before
// Windows Vista (DE_*), of which these mean the file stayed.
SystemError shellOperationError(int result)
{
    switch (result) {
    case 0x78: // DE_ACCESSDENIEDSRC
        return SystemError(ERROR_ACCESS_DENIED);
    case 0x7C: // DE_INVALIDFILES
        return SystemError(ERROR_FILE_NOT_FOUND);
    case 0x71:    // DE_SAMEFILE
    case 0x74:    // DE_MANYSRC1DEST
    case 0x7D:    // DE_DESTSUBTREE
    case 0x82:    // DE_PATHTOODEEP
    case 0x402:   // an unknown error on the destination
    case 0x10000: // DE_ERROR_MAX
        return SystemError(ERROR_GEN_FAILURE);
    default:
        return SystemError(result);
    }
}

// Moves the file at the full path into the Recycle Bin as Explorer's Delete
// does, without a dialog of any kind; the shell's reason when it did not.
SystemError recycle(const std::wstring &path)
{
    const ComApartment com;
    std::wstring from = path;
    from.push_back(L'\0'); // a list of names, ended by an empty one
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NO_UI;
    const int result = ::SHFileOperationW(&operation);
    if (result != 0)
        return shellOperationError(result);
    if (operation.fAnyOperationsAborted)
        return SystemError(ERROR_CANCELLED);
    return {};
}

// What is known of a file handed to the shell, to tell afterwards what the
// shell did with it.
struct Handover {
    NativeHandle folder;    // the file's folder, held open
    FileIdentity identity;  // the file's
    NativePath name;        // its name in the folder
    SecondName second;      // its second name there
    std::wstring shellPath; // the path the shell was given
    std::int64_t itemsBefore = 0;
    bool handedToShell = false; // false: the name no longer held the file
    SystemError shellError;
};

// Once the file's handles are closed, which ends any delete the shell made in
// place of recycling it (Windows and Wine remove a name marked for deletion
// when its last handle goes), its second name tells what happened.
TrashResult outcomeOf(const Handover &handover)
{
    TrashResult result;
    SystemError ignored;
    HeldFile kept = HeldFile::open(duplicated(handover.folder), handover.second.name, ignored);
    const auto facts = factsIfSameFile(handover.folder, handover.second.name, handover.identity);
    if (!kept.isHeld() || !facts)
        return result; // another program moved the second name away: nothing more can be told
    // One name fewer: the shell deleted the first, or (Wine, for a file on
    // another filesystem than its trash) copied the file into the Recycle
    // Bin and then deleted it, which leaves one more item there. A count that
    // cannot be read is taken for no copy.
    const auto oneMoreItemInBin = [&handover] {
        const std::optional<std::int64_t> itemsAfter = itemsInRecycleBin(handover.shellPath);
        return itemsAfter && *itemsAfter > handover.itemsBefore;
    };
    if (facts->links < handover.second.links && !oneMoreItemInBin()) {
        // Deleted outright: the second name is the file now, and goes back
        // under the first.
        const StepResult back = kept.moveTo(handover.name);
        result.noTrash = back.done;
        result.setAside = !back.done && back.error.nameTaken();
        result.error = back.error;
        return result;
    }
    static_cast<void>(kept.remove());
    if (!handover.handedToShell)
        return result; // another program moved the file away or put another under its name
    // Still in its place: the shell's reason, or where it said nothing (Wine,
    // when its trash cannot take the file's record), no bin that takes it.
    const bool stillThere = factsIfSameFile(handover.folder, handover.name, handover.identity).has_value();
    result.trashed = !stillThere;
    result.noTrash = stillThere && !handover.shellError;
    result.error = stillThere ? handover.shellError : SystemError();
    return result;
}

} // namespace

TrashResult moveListedFileToTrash(const ListedFile &listed)
{
    TrashResult result;
    ReachedFile reached = reachListedFile(listed);
    if (reached.state != ListedFileState::Reached) {
        result.gone = reached.state == ListedFileState::Gone;
        result.error = reached.error;
        return result;
    }
    Handover handover;
    handover.shellPath = shellPathOf(listed.path);
    if (handover.shellPath.size() >= MAX_PATH) {
        result.error = SystemError(ERROR_FILENAME_EXCED_RANGE); // the shell's operation takes no longer path
        return result;
    }
    const std::optional<std::int64_t> itemsBefore = itemsInRecycleBin(handover.shellPath);
    if (!itemsBefore) {
        result.noTrash = true;
        return result;
    }
    const UniqueHandle folder = duplicated(reached.file.folder());
    if (!folder.valid()) {
        result.error = SystemError::last();
        return result;
    }
    handover.folder = folder.get();
    handover.identity = reached.file.identity();
    handover.name = reached.file.name();
    handover.itemsBefore = *itemsBefore;
    handover.second = makeSecondName(handover.folder, listed.path, handover.identity);
    if (handover.second.name.empty()) {
        result.noSecondName = handover.second.error && !volumeKeepsSecondNames(handover.shellPath);
        result.error = handover.second.error;
        return result;
    }
    // The shell opens the file by its path: between this look and that open,
    // another program that may change the folder could put another file under
    // the name, which the shell would then recycle in its place (it would be
    // in the Recycle Bin, and the listed file would stay).
    handover.handedToShell = reached.file.atItsName();
    if (handover.handedToShell)
        handover.shellError = recycle(handover.shellPath);
    reached = ReachedFile(); // closes the held file
    result = outcomeOf(handover);
    result.gone = result.trashed && !pathNamesFile(listed.path);
    return result;
}

} // namespace platform
