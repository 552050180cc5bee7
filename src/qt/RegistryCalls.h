#pragma once
// The registry functions for the Qt front end: QString names and texts, errors raised for the default error handling.

#include "core/uRegistryFunctions.h"

#include <QString>

#include <stdexcept>

using core::HKEY_CURRENT_USER;

// The settings key, under the current user's settings root.
extern const QString sRegKey;
using core::RegRoot;
using core::RegSetLockWaitsForTesting;

// Raised when a stored value exists but cannot be read or written as asked;
// the text names the value ("Invalid data type for 'CheckBox1'"). Handlers
// run through RunGuarded, which shows it in the program's error box.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The calls of core/uRegistryFunctions.h with a RegError raised as
// ERegistryException. A key that cannot be opened gives the defaults: false,
// the empty text, and writes that do nothing; each call's busy says
// when the store was held.
bool RegValueExists(RegRoot root, const QString &sKey, const QString &sName);
bool RegReadBool(RegRoot root, const QString &sKey, const QString &sName);
void RegWriteBool(RegRoot root, const QString &sKey, const QString &sName, bool value);
QString RegReadString(RegRoot root, const QString &sKey, const QString &sName);
void RegWriteString(RegRoot root, const QString &sKey, const QString &sName, const QString &value);

// Raises the error of a core call, when it has one.
void RaiseRegError(const std::optional<core::RegError> &error);
