#pragma once

#include "platform/Paths.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's settings live in one file in the Windows registry export
// format ("Windows Registry Editor Version 5.00"), so that the values keep
// their registry types and a user can read and edit them as on Windows:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Norvasel\Kestrune]
//   "CheckBox1"=dword:00000001
//   "cbLang"="English"
//
// The file is written as UTF-8 without a byte-order mark and with LF line
// ends; UTF-16 with a byte-order mark (as regedit writes it), UTF-8 with a
// mark, and CRLF line ends are read as well.
namespace platform {

// Registry value types, by the numbers the registry gives them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// A named value as the registry holds it: its type and its raw bytes, texts
// in UTF-16LE with their terminating zero. Data of any type is kept byte for
// byte, whether or not the program understands it.
struct RegistryValue {
    QString name; // empty for the key's default value, written "@"
    std::uint32_t type = kRegNone;
    std::string data;

    friend bool operator==(const RegistryValue &, const RegistryValue &) = default;
};

struct RegistryKey {
    QString path; // from the root on: "HKEY_CURRENT_USER\Software\Norvasel\Kestrune"
    std::vector<RegistryValue> values;

    // Value names are compared without regard to case, as the registry does.
    [[nodiscard]] const RegistryValue *find(const QString &name) const;
    // Replaces the value of that name (keeping the stored spelling of the
    // name), or adds it at the end.
    void set(RegistryValue value);

    friend bool operator==(const RegistryKey &, const RegistryKey &) = default;
};

struct RegistryDocument {
    std::vector<RegistryKey> keys; // in file order

    // Key paths are compared without regard to case.
    [[nodiscard]] const RegistryKey *find(const QString &path) const;
    RegistryKey &findOrAdd(const QString &path);

    friend bool operator==(const RegistryDocument &, const RegistryDocument &) = default;
};

// Reads a store file. Blank lines, comment lines starting with ';', CRLF line
// ends and a missing last line end are accepted; sections of one key are
// merged and a later value replaces an earlier one of the same name. Empty
// input is an empty document. Anything else that does not fit the format (a
// missing or different header, a stray line, malformed data, deletion
// entries, bytes that are not text) gives nullopt: the caller must then keep
// the file as it is.
std::optional<RegistryDocument> parseRegistryFile(std::string_view bytes);

// The document as a store file (UTF-8, LF). Strings that the quoted form
// cannot carry exactly (no terminating zero, an embedded zero, a line break,
// an unpaired surrogate) and every type but REG_SZ and 4-byte REG_DWORD are
// written as hex lists, so that reading the file back gives the same bytes.
std::string formatRegistryFile(const RegistryDocument &document);

// True when formatRegistryFile can write a value of this name.
bool isWritableValueName(const QString &name);

// The store file: $XDG_CONFIG_HOME/Norvasel/Kestrune.reg, with ~/.config in
// place of XDG_CONFIG_HOME when that is unset, empty or not absolute. Empty
// when no home folder is known.
NativePath registryStorePath();

// Tests stop a store write at one of its steps through this hook, to check
// what a crash at that moment leaves on disk: the new store complete in its
// temporary file but not yet renamed over the old one, or just renamed. An
// empty function removes it.
enum class StoreWriteStep { TemporaryWritten, Renamed };
void observeStoreWritesForTesting(std::function<void(StoreWriteStep)> observer);

// Why a key could not be opened, where the caller has something to tell the
// user: another running program holding the store's lock is the one reason
// that passes by itself. Every other reason (no home folder, a store the user
// may not change) stays as the settings store always treated it.
struct StoreOpenFailure {
    bool locked = false;
    int error = 0;      // the system's reason (errno)
    long holderPid = 0; // the process holding the lock; 0 when unknown
    QString holderName; // its name, when known
};

// How long opening a key waits for another program to let go of the store.
inline constexpr std::chrono::milliseconds kStoreLockWait{1000};

// One opening of a key in the store, held for a single operation. While it
// lives it holds an exclusive lock on the store (a lock file beside it), so
// that another running copy of the program cannot slip a write in between
// this handle's read and its write. Every handle looks at the file afresh;
// while it is the same file, unchanged since this process last read or wrote
// it, the document parsed then serves again.
class RegistryKeyHandle {
public:
    // Opens the key with full access, creating the store's folder (0700), the
    // file (0600) and the key when they are missing. Null when the key can be
    // neither opened nor created: no home folder, a folder that cannot be
    // created, a store or folder the user may not read and write, or the lock
    // not obtained within `lockWait`; `failure`, when given, then tells
    // whether the lock was the reason.
    //
    // A store file that cannot be parsed opens as a key without values and is
    // left untouched until the first write, which keeps it aside as
    // Kestrune.reg.bad (or .bad.1, .bad.2, ... when older ones exist).
    static std::unique_ptr<RegistryKeyHandle> open(const QString &keyPath,
                                                   std::chrono::milliseconds lockWait = kStoreLockWait,
                                                   StoreOpenFailure *failure = nullptr);

    ~RegistryKeyHandle();
    RegistryKeyHandle(const RegistryKeyHandle &) = delete;
    RegistryKeyHandle &operator=(const RegistryKeyHandle &) = delete;

    // The stored value of that name, or null when there is none.
    [[nodiscard]] const RegistryValue *value(const QString &name) const;

    // Stores the value and replaces the store file atomically (a temporary
    // file in the same folder, flushed, renamed over the old one). A store
    // that is a symbolic link stays one: the file it leads to is replaced (or
    // made, for a link to nothing yet), in that file's own folder. False when
    // the new file could not be written; the old store is then left whole.
    bool setValue(RegistryValue value);

private:
    struct State;
    explicit RegistryKeyHandle(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace platform
