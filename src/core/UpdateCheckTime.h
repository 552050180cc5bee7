#pragma once
// The daily rule of the automatic update check: the stored time of the last check, its text form, and the clock.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The time of the last automatic update check, kept as text in the settings.
// It is a local wall-clock time with no time zone, to the second; spans are
// measured on the wall clock, so a change of daylight-saving time moves them
// by the hour it shifts.
using LocalTime = std::chrono::local_seconds;

// "dd/mm/yyyy hh:nn:ss" on the 24-hour clock, with "/" and ":" whatever the
// user's locale says.
std::string FormatLastUpdateCheck(LocalTime time);

// Reads a stored time. Beside the form written above it accepts what a person
// editing the value might type: one-digit day, month, hour, minute and second,
// a time without seconds, a date alone (midnight), and blanks around the text.
// The year has four digits and the separators are always "/" and ":".
std::optional<LocalTime> ParseLastUpdateCheck(std::string_view text);

// True when the two times lie more than one day apart, in either order: a
// stored time in the future (the clock was set back) counts as well.
bool MoreThanOneDayApart(LocalTime first, LocalTime second);

// What the automatic check does with the stored time of the last check
// (nothing when no value is stored) at the time `now`.
enum class DailyCheckStep {
    Ask,              // no time, an empty one, or one more than a day away
    Wait,             // asked less than a day ago
    ReplaceStoredTime // the stored text cannot be read: store `now`, ask later
};
DailyCheckStep DailyCheckStepFor(const std::optional<std::string> &storedTime, LocalTime now);

// The current local time, cut to whole seconds.
LocalTime CurrentLocalTime();

// Makes CurrentLocalTime read the given clock; an empty one restores the
// system clock.
void SetLocalClockForTesting(std::function<LocalTime()> clock);

} // namespace core
