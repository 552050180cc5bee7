#pragma once

#include <QString>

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
