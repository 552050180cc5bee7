#pragma once
// The registry functions the program keeps its settings with: one value read or written per call, failures as results.

#include "platform/RegistryStore.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The settings root that the program keeps its values under: the current
// user's own store.
enum class RegRoot { CurrentUser };
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;

// The settings key under the current user's settings root.
inline constexpr const char *sRegKey = "\\Software\\Norvasel\\Kestrune\\";

// A stored value that exists but cannot be read or written as asked. These
// reach the user through the program's default error handling, by the text
// of message().
struct RegError {
    enum class Kind { InvalidDataType, FailedToGetData, FailedToSetData };
    Kind kind = Kind::FailedToGetData;
    std::string name; // the value's name
    int error = 0;    // for a failed write: the system's reason (errno)

    // "Invalid data type for 'CheckBox1'", "Failed to get data for '...'",
    // "Failed to set data for '...'".
    [[nodiscard]] std::string message() const;
};

// What a call gives: its value (the default when it failed or the key could
// not be opened), the error to show, and whether another program held the
// store (the one failure to open the key that the user is told of).
template <typename T> struct RegResult {
    T value{};
    std::optional<RegError> error;
    std::optional<platform::StoreBusy> busy;
};
struct RegDone {};

// Each call opens the key (creating it when missing), does one thing and
// closes it again. Names and texts are UTF-8. A key that cannot be opened
// gives the defaults: false, the empty text, and writes that do nothing.
//
// A call waits for the lock a short while (platform::kStoreLockWait); once a
// wait has run out, later calls wait only briefly (kStoreLockRetryWait) until
// one gets the store again, so that a store held for long costs the start one
// wait and not one per call. And once a read has failed that way, nothing is
// written until a read succeeds again: a value written then could rest on a
// default shown in place of the stored value, and would overwrite it.
RegResult<bool> RegValueExists(RegRoot root, std::string_view sKey, std::string_view sName);
RegResult<bool> RegReadBool(RegRoot root, std::string_view sKey, std::string_view sName);
RegResult<RegDone> RegWriteBool(RegRoot root, std::string_view sKey, std::string_view sName, bool value);
RegResult<std::string> RegReadString(RegRoot root, std::string_view sKey, std::string_view sName);
RegResult<RegDone> RegWriteString(RegRoot root, std::string_view sKey, std::string_view sName, std::string_view value);

inline constexpr std::chrono::milliseconds kStoreLockRetryWait{50};

// Tests shorten the waits for the store's lock; zero durations go back to
// the usual ones.
void RegSetLockWaitsForTesting(std::chrono::milliseconds first, std::chrono::milliseconds afterFailure);

} // namespace core
