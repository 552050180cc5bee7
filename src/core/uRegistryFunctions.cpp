#include "core/uRegistryFunctions.h"

#include "platform/RegistryFile.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace {

QString rootName(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser:
        break;
    }
    return QStringLiteral("HKEY_CURRENT_USER");
}

// The key's full path from the root: a leading backslash (a path from the
// root) and a trailing one are dropped. Null for a path with an empty part
// ("a\\b"), which names no key.
std::optional<QString> fullKeyPath(RegRoot root, const QString &sKey)
{
    QString path = sKey;
    if (path.startsWith(u'\\'))
        path.remove(0, 1);
    if (path.endsWith(u'\\'))
        path.chop(1);
    if (path.isEmpty())
        return rootName(root);
    if (path.split(u'\\').contains(QString()))
        return std::nullopt;
    return rootName(root) + u'\\' + path;
}

// What the calls remember of the store's lock between them, for one store
// file: a new file (another XDG_CONFIG_HOME) starts afresh.
struct LockMemory {
    platform::NativePath storePath;
    // A wait for the lock ran out, and no call has got the store since.
    bool waitRanOut = false;
    // A read could not get the store, and no read has got it since; why.
    std::optional<RegStoreBusy> readFailure;
    std::optional<RegStoreBusy> lastCall;
    std::chrono::milliseconds firstWait{0};
    std::chrono::milliseconds retryWait{0};
};

LockMemory &lockMemory()
{
    static LockMemory memory;
    const platform::NativePath storePath = platform::registryStorePath();
    if (memory.storePath != storePath) {
        memory.storePath = storePath;
        memory.waitRanOut = false;
        memory.readFailure.reset();
    }
    return memory;
}

std::chrono::milliseconds lockWait(const LockMemory &memory)
{
    if (memory.waitRanOut)
        return memory.retryWait.count() > 0 ? memory.retryWait : kStoreLockRetryWait;
    return memory.firstWait.count() > 0 ? memory.firstWait : platform::kStoreLockWait;
}

enum class Access { Read, Write };

// Opens the key with creation allowed; null when it can be neither opened nor
// created, which every function answers with its default. Only a store held
// by another program is remembered for RegLastCallFoundStoreBusy; every other
// reason stays silent.
std::unique_ptr<platform::RegistryKeyHandle> openKey(RegRoot root, const QString &sKey, Access access)
{
    LockMemory &memory = lockMemory();
    memory.lastCall.reset();
    if (access == Access::Write && memory.readFailure) {
        memory.lastCall = memory.readFailure;
        return nullptr;
    }
    const auto path = fullKeyPath(root, sKey);
    if (!path)
        return nullptr;
    platform::StoreOpenFailure failure;
    auto key = platform::RegistryKeyHandle::open(*path, lockWait(memory), &failure);
    if (key) {
        memory.waitRanOut = false;
        if (access == Access::Read)
            memory.readFailure.reset();
    } else if (failure.locked) {
        memory.waitRanOut = true;
        memory.lastCall = RegStoreBusy{failure.error, failure.holderPid, failure.holderName};
        if (access == Access::Read)
            memory.readFailure = memory.lastCall;
    }
    return key;
}

ERegistryException registryError(const char *format, const QString &sName)
{
    return ERegistryException(QString::fromLatin1(format).arg(sName).toStdString());
}

ERegistryException invalidDataType(const QString &sName)
{
    return registryError("Invalid data type for '%1'", sName);
}

ERegistryException failedToGetData(const QString &sName)
{
    return registryError("Failed to get data for '%1'", sName);
}

ERegistryException failedToSetData(const QString &sName)
{
    return registryError("Failed to set data for '%1'", sName);
}

// A Boolean is read as a 4-byte number: data longer than that does not fit
// the read at all; data that fits must be REG_DWORD, and shorter REG_DWORD
// data has no number to give.
std::uint32_t readDword(const platform::RegistryValue &value, const QString &sName)
{
    if (value.data.size() > 4)
        throw failedToGetData(sName);
    if (value.type != platform::kRegDword)
        throw invalidDataType(sName);
    if (value.data.size() != 4)
        throw failedToGetData(sName);
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4; ++i)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(value.data[i])) << (8 * i);
    return number;
}

// The text of REG_SZ or REG_EXPAND_SZ data, up to its first zero character.
// Empty data is the empty text whatever its type.
QString readText(const platform::RegistryValue &value, const QString &sName)
{
    if (value.data.empty())
        return {};
    if (value.type != platform::kRegSz && value.type != platform::kRegExpandSz)
        throw invalidDataType(sName);
    QString text;
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                                static_cast<unsigned char>(value.data[i + 1]) << 8);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

void writeValue(RegRoot root, const QString &sKey, const QString &sName, std::uint32_t type, std::string data)
{
    const auto key = openKey(root, sKey, Access::Write);
    if (!key)
        return;
    if (!key->setValue(platform::RegistryValue{sName, type, std::move(data)}))
        throw failedToSetData(sName);
}

} // namespace

bool RegValueExists(RegRoot root, const QString &sKey, const QString &sName)
{
    const auto key = openKey(root, sKey, Access::Read);
    return key && key->value(sName) != nullptr;
}

bool RegReadBool(RegRoot root, const QString &sKey, const QString &sName)
{
    const auto key = openKey(root, sKey, Access::Read);
    if (!key)
        return false;
    const platform::RegistryValue *value = key->value(sName);
    return value != nullptr && readDword(*value, sName) != 0;
}

void RegWriteBool(RegRoot root, const QString &sKey, const QString &sName, bool value)
{
    std::string data(4, '\0');
    data[0] = value ? '\1' : '\0';
    writeValue(root, sKey, sName, platform::kRegDword, std::move(data));
}

QString RegReadString(RegRoot root, const QString &sKey, const QString &sName)
{
    const auto key = openKey(root, sKey, Access::Read);
    if (!key)
        return {};
    const platform::RegistryValue *value = key->value(sName);
    return value == nullptr ? QString() : readText(*value, sName);
}

void RegWriteString(RegRoot root, const QString &sKey, const QString &sName, const QString &value)
{
    std::string data;
    data.reserve(static_cast<std::size_t>(value.size() + 1) * 2);
    for (const QChar c : value) {
        data.push_back(static_cast<char>(c.unicode() & 0xFF));
        data.push_back(static_cast<char>(c.unicode() >> 8));
    }
    data.append(2, '\0');
    writeValue(root, sKey, sName, platform::kRegSz, std::move(data));
}

std::optional<RegStoreBusy> RegLastCallFoundStoreBusy()
{
    return lockMemory().lastCall;
}

void RegSetLockWaitsForTesting(std::chrono::milliseconds first, std::chrono::milliseconds afterFailure)
{
    LockMemory &memory = lockMemory();
    memory.firstWait = first;
    memory.retryWait = afterFailure;
}
