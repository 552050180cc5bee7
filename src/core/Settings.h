#pragma once
// The four settings of the Settings tab as a value, loaded from and saved to the store, with the catching up after a
// held store.

#include "core/uRegistryFunctions.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The settings by the names of their check boxes, which are also the names of
// their stored values.
enum class Setting { CheckBox1, CheckBox2, CheckBox3, cbxNotifyOnNewVersion };
inline constexpr std::array<Setting, 4> kAllSettings = {Setting::CheckBox1, Setting::CheckBox2, Setting::CheckBox3,
                                                        Setting::cbxNotifyOnNewVersion};
std::string_view settingName(Setting setting);

// The settings' values; the initial ones are those a first start shows.
struct Settings {
    bool CheckBox1 = false;            // delete permanently
    bool CheckBox2 = false;            // reduce memory use while scanning
    bool CheckBox3 = false;            // play a sound when done
    bool cbxNotifyOnNewVersion = true; // tell of a new version

    [[nodiscard]] bool operator[](Setting setting) const;
    bool &operator[](Setting setting);
    friend bool operator==(const Settings &, const Settings &) = default;
};

// The settings kept in the store under one key.
//
// Loading reads them in their order; a stored value that differs from the
// one held is taken and written back at once (as 1 or 0), one equal to it
// causes no write. The first error, of a read or of such a write, ends the
// loading: the settings after it keep their values for this run.
//
// While another program holds the store, the settings keep their values
// until the store can be read, and nothing is saved before that: a save
// could otherwise overwrite a stored value with one held in its place. A
// change made meanwhile is kept and saved by catchUp() as soon as the store
// is free.
class SettingsStore {
public:
    explicit SettingsStore(std::string key);

    [[nodiscard]] const Settings &values() const { return values_; }

    struct Loaded {
        std::optional<RegError> error;           // the first error; the settings after it were not loaded
        std::optional<platform::StoreBusy> busy; // the store was held; the settings from there on were not loaded
    };
    // The first load, at the start.
    Loaded load();

    struct CaughtUp {
        bool done = false;                 // nothing is unread or waiting any more
        std::optional<RegError> loadError; // the load that finally ran ended at this error
        std::optional<RegError> saveError; // a waiting change could not be saved (and is dropped)
    };
    // Reads the stored settings if they are still unread, then saves the
    // changes kept meanwhile; stops where the store is still held.
    CaughtUp catchUp();

    struct Saved {
        std::optional<RegError> error;           // the save failed
        std::optional<platform::StoreBusy> busy; // the store is held: the change waits for catchUp()
        CaughtUp caughtUp;                       // what catching up on the way did, where the store was behind
    };
    // A change of one setting by the user, saved at once unless the store is
    // behind (still unread, or changes waiting), where it waits its turn.
    Saved change(Setting setting, bool value);

    // Unread settings or unsaved changes remain.
    [[nodiscard]] bool behind() const { return unread_ || !unsaved_.empty(); }
    // The stored settings have not been read yet: the values are the initial states.
    [[nodiscard]] bool unread() const { return unread_; }

private:
    Loaded loadAllBut(const std::map<Setting, bool> &keepAsIs);

    std::string key_;
    Settings values_;
    bool unread_ = false;
    std::map<Setting, bool> unsaved_;
};

} // namespace core
