#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

// The settings root that the program keeps its values under: the current
// user's own store.
enum class RegRoot { CurrentUser };
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;

// Raised when a stored value exists but cannot be read or written as asked;
// the text names the value ("Invalid data type for 'CheckBox1'").
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each call opens the key (creating it when missing), does one thing and
// closes it again. A key that cannot be opened gives the defaults: false, the
// empty text, and writes that do nothing.
bool RegValueExists(RegRoot root, const QString &sKey, const QString &sName);
bool RegReadBool(RegRoot root, const QString &sKey, const QString &sName);
void RegWriteBool(RegRoot root, const QString &sKey, const QString &sName, bool value);
QString RegReadString(RegRoot root, const QString &sKey, const QString &sName);
void RegWriteString(RegRoot root, const QString &sKey, const QString &sName, const QString &value);

// Another running program holding the settings store locked is the one
// failure to open the key that passes by itself, so it is the one the
// program tells the user about. The calls above still answer with their
// defaults then; this says why.
//
// A call waits for the lock a short while (platform::kStoreLockWait); once a wait has
// run out, later calls wait only briefly (kStoreLockRetryWait) until one gets
// the store again, so that a store held for long costs the start one wait and
// not one per call. And once a read has failed that way, nothing is written
// until a read succeeds again: a value written then could rest on a default
// shown in place of the stored value, and would overwrite it.
struct RegStoreBusy {
    int error = 0;      // the system's reason (errno)
    long holderPid = 0; // the process holding the store; 0 when unknown
    QString holderName; // its name, when known
};
inline constexpr std::chrono::milliseconds kStoreLockRetryWait{50};

// Set when the last call above could not get the store because it is held.
std::optional<RegStoreBusy> RegLastCallFoundStoreBusy();

// Tests shorten the waits for the store's lock; zero durations go back to
// the usual ones.
void RegSetLockWaitsForTesting(std::chrono::milliseconds first, std::chrono::milliseconds afterFailure);
