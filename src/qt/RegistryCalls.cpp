// The registry functions for the Qt front end: QString names and texts, errors raised for the default error handling.

#include "qt/RegistryCalls.h"

#include "text/Utf16.h"

const QString sRegKey = QString::fromUtf8(core::kSettingsKey);

namespace {

std::string utf8Of(const QString &text)
{
    return text::utf8FromUtf16(text.toStdU16String());
}

QString qStringOf(const std::string &utf8)
{
    return QString::fromStdU16String(text::utf16FromUtf8(utf8));
}

// A name with a surrogate without its partner has no UTF-8 form, so no
// stored value has it and no write can store it. It goes to the core as a
// byte that is not UTF-8: reads find nothing, and a write fails as a write of
// any name the store cannot carry, after the same checks of the store's lock.
std::string utf8NameOf(const QString &sName)
{
    return text::isWellFormedUtf16(sName.toStdU16String()) ? utf8Of(sName) : std::string("\xFF");
}

// The error of a core call, with the name as the caller spelled it.
void raise(const std::optional<core::RegError> &error, const QString &sName)
{
    if (!error)
        return;
    core::RegError named = *error;
    named.name = sName.toStdString();
    throw ERegistryException(named.message());
}

} // namespace

void RaiseRegError(const std::optional<core::RegError> &error)
{
    if (error)
        throw ERegistryException(error->message());
}

bool RegValueExists(RegRoot root, const QString &sKey, const QString &sName)
{
    return core::RegValueExists(root, utf8Of(sKey), utf8NameOf(sName)).value;
}

bool RegReadBool(RegRoot root, const QString &sKey, const QString &sName)
{
    const auto result = core::RegReadBool(root, utf8Of(sKey), utf8NameOf(sName));
    raise(result.error, sName);
    return result.value;
}

void RegWriteBool(RegRoot root, const QString &sKey, const QString &sName, bool value)
{
    raise(core::RegWriteBool(root, utf8Of(sKey), utf8NameOf(sName), value).error, sName);
}

QString RegReadString(RegRoot root, const QString &sKey, const QString &sName)
{
    const auto result = core::RegReadString(root, utf8Of(sKey), utf8NameOf(sName));
    raise(result.error, sName);
    return qStringOf(result.value);
}

void RegWriteString(RegRoot root, const QString &sKey, const QString &sName, const QString &value)
{
    raise(core::RegWriteString(root, utf8Of(sKey), utf8NameOf(sName), utf8Of(value)).error, sName);
}
