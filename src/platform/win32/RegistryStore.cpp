// The settings store on Windows: the current user's registry, one key opened per call.
#include "platform/RegistryStore.h"

#include "platform/WideText.h"

#include <windows.h>

#include <list>
#include <optional>
#include <string>
#include <utility>

// The registry keeps every value with its type, so the type errors of the
// registry functions (core/uRegistryFunctions.cpp) arise from the stored
// values just as they do from the Linux store file. The Linux store's lock,
// its retries and its atomic replacement have no counterpart here: every
// RegSetValueExW is atomic by itself, and the registry serialises the calls
// of all programs, so no write is ever lost or seen half done.
namespace platform {
namespace {

constexpr std::string_view kCurrentUserRoot = "HKEY_CURRENT_USER";

// The path below HKEY_CURRENT_USER of a key path given from the root
// ("HKEY_CURRENT_USER\Software\Norvasel\Kestrune"); nothing for another root.
std::optional<std::string_view> pathBelowCurrentUser(std::string_view keyPath)
{
    if (keyPath.size() < kCurrentUserRoot.size() ||
        CompareStringOrdinal(win32::wideFromUtf8(keyPath.substr(0, kCurrentUserRoot.size())).c_str(), -1,
                             L"HKEY_CURRENT_USER", -1, TRUE) != CSTR_EQUAL)
        return std::nullopt;
    keyPath.remove_prefix(kCurrentUserRoot.size());
    if (keyPath.empty())
        return keyPath;
    if (keyPath.front() != '\\')
        return std::nullopt;
    keyPath.remove_prefix(1);
    return keyPath;
}

} // namespace

void observeStoreWritesForTesting(std::function<void(StoreWriteStep)>)
{
    // A registry write has no temporary file and no rename to stop between.
}

NativePath registryStorePath()
{
    return std::string(kCurrentUserRoot) + "\\Software\\Norvasel\\Kestrune";
}

struct RegistryKeyHandle::State {
    HKEY key = nullptr;
    // Values read through this handle. value() hands out pointers into it;
    // a list keeps them valid while later reads add to it.
    mutable std::list<RegistryValue> read;

    ~State()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }
};

RegistryKeyHandle::RegistryKeyHandle(std::unique_ptr<State> state)
    : state_(std::move(state))
{}

RegistryKeyHandle::~RegistryKeyHandle() = default;

std::unique_ptr<RegistryKeyHandle> RegistryKeyHandle::open(std::string_view keyPath, std::chrono::milliseconds,
                                                           std::optional<StoreBusy> *busy)
{
    // The registry serialises every program's calls: it is never busy.
    if (busy != nullptr)
        busy->reset();
    const auto below = pathBelowCurrentUser(keyPath);
    if (!below)
        return nullptr;
    auto state = std::make_unique<State>();
    // Full access, as the settings are opened for: a key the user may not
    // change counts as a key that cannot be opened.
    const LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, win32::wideFromUtf8(*below).c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &state->key, nullptr);
    if (status != ERROR_SUCCESS) {
        state->key = nullptr;
        return nullptr;
    }
    return std::unique_ptr<RegistryKeyHandle>(new RegistryKeyHandle(std::move(state)));
}

const RegistryValue *RegistryKeyHandle::value(std::string_view name) const
{
    const std::wstring wideName = win32::wideFromUtf8(name);
    RegistryValue found{std::string(name), registry::kRegNone, {}};
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG status = RegQueryValueExW(state_->key, wideName.c_str(), nullptr, &type, nullptr, &size);
    // Another program may change the value between asking for its size and
    // reading it: ask again until the data fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        found.data.resize(size);
        DWORD got = size;
        status = RegQueryValueExW(state_->key, wideName.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE *>(found.data.data()), &got);
        if (status == ERROR_SUCCESS) {
            found.data.resize(got);
            found.type = type;
            state_->read.push_back(std::move(found));
            return &state_->read.back();
        }
        size = got;
    }
    return nullptr;
}

StoreWriteResult RegistryKeyHandle::setValue(RegistryValue value)
{
    if (value.data.size() > MAXDWORD)
        return {ERROR_INVALID_PARAMETER};
    const LONG status =
        RegSetValueExW(state_->key, win32::wideFromUtf8(value.name).c_str(), 0, value.type,
                       reinterpret_cast<const BYTE *>(value.data.data()), static_cast<DWORD>(value.data.size()));
    return {static_cast<int>(status)};
}

} // namespace platform
