// The four settings of the Settings tab as a value, loaded from and saved to the store, with the catching up after a
// held store.

#include "core/Settings.h"

#include <utility>

namespace core {

std::string_view settingName(Setting setting)
{
    switch (setting) {
    case Setting::CheckBox1:
        return "CheckBox1";
    case Setting::CheckBox2:
        return "CheckBox2";
    case Setting::CheckBox3:
        return "CheckBox3";
    case Setting::cbxNotifyOnNewVersion:
        break;
    }
    return "cbxNotifyOnNewVersion";
}

bool Settings::operator[](Setting setting) const
{
    return const_cast<Settings &>(*this)[setting];
}

bool &Settings::operator[](Setting setting)
{
    switch (setting) {
    case Setting::CheckBox1:
        return CheckBox1;
    case Setting::CheckBox2:
        return CheckBox2;
    case Setting::CheckBox3:
        return CheckBox3;
    case Setting::cbxNotifyOnNewVersion:
        break;
    }
    return cbxNotifyOnNewVersion;
}

SettingsStore::SettingsStore(std::string key)
    : key_(std::move(key))
{}

SettingsStore::Loaded SettingsStore::loadAllBut(const std::map<Setting, bool> &keepAsIs)
{
    Loaded loaded;
    for (const Setting setting : kAllSettings) {
        if (keepAsIs.contains(setting))
            continue;
        const std::string_view name = settingName(setting);
        auto exists = RegValueExists(HKEY_CURRENT_USER, key_, name);
        if (exists.busy) {
            loaded.busy = std::move(exists.busy);
            break;
        }
        if (!exists.value)
            continue;
        auto read = RegReadBool(HKEY_CURRENT_USER, key_, name);
        if (read.error || read.busy) {
            loaded.error = std::move(read.error);
            loaded.busy = std::move(read.busy);
            break;
        }
        if (read.value == values_[setting])
            continue;
        values_[setting] = read.value;
        // A stored value other than 1 or 0 is stored back as one of them. A
        // write-back the store's lock keeps out is no loss: the stored value
        // already means what is held.
        if (auto written = RegWriteBool(HKEY_CURRENT_USER, key_, name, read.value); written.error) {
            loaded.error = std::move(written.error);
            break;
        }
    }
    return loaded;
}

SettingsStore::Loaded SettingsStore::load()
{
    unsaved_.clear();
    Loaded loaded = loadAllBut({});
    unread_ = loaded.busy.has_value();
    return loaded;
}

SettingsStore::Saved SettingsStore::change(Setting setting, bool value)
{
    values_[setting] = value;
    Saved saved;
    if (behind()) {
        unsaved_[setting] = value;
        saved.caughtUp = catchUp();
        saved.error = std::exchange(saved.caughtUp.saveError, std::nullopt);
        return saved;
    }
    auto written = RegWriteBool(HKEY_CURRENT_USER, key_, settingName(setting), value);
    saved.error = std::move(written.error);
    if (!written.busy)
        return saved;
    // Held back by a read that failed elsewhere, the save may still go
    // through at once; only a store that stays held is worth telling.
    unsaved_[setting] = value;
    saved.caughtUp = catchUp();
    saved.error = std::exchange(saved.caughtUp.saveError, std::nullopt);
    if (!saved.error && behind())
        saved.busy = std::move(written.busy);
    return saved;
}

SettingsStore::CaughtUp SettingsStore::catchUp()
{
    CaughtUp caughtUp;
    if (unread_) {
        Loaded loaded = loadAllBut(unsaved_);
        if (loaded.busy)
            return caughtUp;
        unread_ = false;
        caughtUp.loadError = std::move(loaded.error);
    }
    // Nothing is written while a read elsewhere (the language's, say) could
    // not get the store, until a read gets it again: one read first.
    if (!unsaved_.empty() && RegValueExists(HKEY_CURRENT_USER, key_, settingName(unsaved_.begin()->first)).busy)
        return caughtUp;
    while (!unsaved_.empty()) {
        const auto [setting, value] = *unsaved_.begin();
        // Taken off first: a save that fails is reported as any failed save
        // and not tried again.
        unsaved_.erase(unsaved_.begin());
        auto written = RegWriteBool(HKEY_CURRENT_USER, key_, settingName(setting), value);
        if (written.error) {
            caughtUp.saveError = std::move(written.error);
            return caughtUp;
        }
        if (written.busy) {
            unsaved_.emplace(setting, value);
            return caughtUp;
        }
    }
    caughtUp.done = true;
    return caughtUp;
}

} // namespace core
