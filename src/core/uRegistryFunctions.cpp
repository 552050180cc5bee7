// The registry functions the program keeps its settings with: one value read or written per call, failures as results.

#include "core/uRegistryFunctions.h"

#include "platform/RegistryStore.h"
#include "text/RegistryText.h"

#include <memory>
#include <utility>

namespace core {

std::string RegError::message() const
{
    const char *text = kind == Kind::InvalidDataType   ? "Invalid data type for '"
                       : kind == Kind::FailedToSetData ? "Failed to set data for '"
                                                       : "Failed to get data for '";
    return text + name + "'";
}

namespace {

std::string rootName(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser:
        break;
    }
    return "HKEY_CURRENT_USER";
}

// The key's full path from the root: a leading backslash (a path from the
// root) and a trailing one are dropped. Null for a path with an empty part
// ("a\\b"), which names no key.
std::optional<std::string> fullKeyPath(RegRoot root, std::string_view sKey)
{
    if (!sKey.empty() && sKey.front() == '\\')
        sKey.remove_prefix(1);
    if (!sKey.empty() && sKey.back() == '\\')
        sKey.remove_suffix(1);
    if (sKey.empty())
        return rootName(root);
    if (sKey.front() == '\\' || sKey.back() == '\\' || sKey.find("\\\\") != std::string_view::npos)
        return std::nullopt;
    return rootName(root) + '\\' + std::string(sKey);
}

// What the calls remember of the store's lock between them, for one store
// file: a new file (another XDG_CONFIG_HOME) starts afresh.
struct LockMemory {
    platform::NativePath storePath;
    // A wait for the lock ran out, and no call has got the store since.
    bool waitRanOut = false;
    // A read could not get the store, and no read has got it since; why.
    std::optional<platform::StoreBusy> readFailure;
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

// The key opened for one call, or why not: null when it can be neither opened
// nor created, which every function answers with its default. Only a store
// held by another program is told; every other reason stays silent.
struct OpenedKey {
    std::unique_ptr<platform::RegistryKeyHandle> handle;
    std::optional<platform::StoreBusy> busy;
};

OpenedKey openKey(RegRoot root, std::string_view sKey, Access access)
{
    LockMemory &memory = lockMemory();
    if (access == Access::Write && memory.readFailure)
        return {nullptr, memory.readFailure};
    const auto path = fullKeyPath(root, sKey);
    if (!path)
        return {};
    std::optional<platform::StoreBusy> busy;
    auto key = platform::RegistryKeyHandle::open(*path, lockWait(memory), &busy);
    if (key) {
        memory.waitRanOut = false;
        if (access == Access::Read)
            memory.readFailure.reset();
    } else if (busy) {
        memory.waitRanOut = true;
        if (access == Access::Read)
            memory.readFailure = busy;
    }
    return {std::move(key), std::move(busy)};
}

RegError errorFor(RegError::Kind kind, std::string_view sName, int error = 0)
{
    return RegError{kind, std::string(sName), error};
}

// A Boolean is read as a 4-byte number: data longer than that does not fit
// the read at all; data that fits must be REG_DWORD, and shorter REG_DWORD
// data has no number to give.
RegResult<bool> booleanOf(const registry::RegistryValue &value, std::string_view sName)
{
    if (value.data.size() > 4)
        return {false, errorFor(RegError::Kind::FailedToGetData, sName), {}};
    if (value.type != registry::kRegDword)
        return {false, errorFor(RegError::Kind::InvalidDataType, sName), {}};
    const auto number = registry::dwordOf(value.data);
    if (!number)
        return {false, errorFor(RegError::Kind::FailedToGetData, sName), {}};
    return {*number != 0, {}, {}};
}

// The text of REG_SZ or REG_EXPAND_SZ data, up to its first zero character.
// Empty data is the empty text whatever its type.
RegResult<std::string> textOf(const registry::RegistryValue &value, std::string_view sName)
{
    if (value.data.empty())
        return {};
    if (value.type != registry::kRegSz && value.type != registry::kRegExpandSz)
        return {{}, errorFor(RegError::Kind::InvalidDataType, sName), {}};
    return {registry::textOf(value.data), {}, {}};
}

RegResult<RegDone> writeValue(RegRoot root, std::string_view sKey, std::string_view sName, std::uint32_t type,
                              std::string data)
{
    OpenedKey key = openKey(root, sKey, Access::Write);
    if (!key.handle)
        return {{}, {}, std::move(key.busy)};
    const platform::StoreWriteResult written =
        key.handle->setValue(registry::RegistryValue{std::string(sName), type, std::move(data)});
    if (!written.ok())
        return {{}, errorFor(RegError::Kind::FailedToSetData, sName, written.error), {}};
    return {};
}

} // namespace

RegResult<bool> RegValueExists(RegRoot root, std::string_view sKey, std::string_view sName)
{
    OpenedKey key = openKey(root, sKey, Access::Read);
    return {key.handle && key.handle->value(sName) != nullptr, {}, std::move(key.busy)};
}

RegResult<bool> RegReadBool(RegRoot root, std::string_view sKey, std::string_view sName)
{
    OpenedKey key = openKey(root, sKey, Access::Read);
    if (!key.handle)
        return {false, {}, std::move(key.busy)};
    const registry::RegistryValue *value = key.handle->value(sName);
    if (value == nullptr)
        return {};
    return booleanOf(*value, sName);
}

RegResult<RegDone> RegWriteBool(RegRoot root, std::string_view sKey, std::string_view sName, bool value)
{
    return writeValue(root, sKey, sName, registry::kRegDword, registry::dwordData(value ? 1 : 0));
}

RegResult<std::string> RegReadString(RegRoot root, std::string_view sKey, std::string_view sName)
{
    OpenedKey key = openKey(root, sKey, Access::Read);
    if (!key.handle)
        return {{}, {}, std::move(key.busy)};
    const registry::RegistryValue *value = key.handle->value(sName);
    if (value == nullptr)
        return {};
    return textOf(*value, sName);
}

RegResult<RegDone> RegWriteString(RegRoot root, std::string_view sKey, std::string_view sName, std::string_view value)
{
    return writeValue(root, sKey, sName, registry::kRegSz, registry::stringData(value));
}

void RegSetLockWaitsForTesting(std::chrono::milliseconds first, std::chrono::milliseconds afterFailure)
{
    LockMemory &memory = lockMemory();
    memory.firstWait = first;
    memory.retryWait = afterFailure;
}

} // namespace core
