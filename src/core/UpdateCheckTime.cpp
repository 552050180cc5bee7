// The stored time of the last update check: its text form, the one-day rule and the local clock.
#include "core/UpdateCheckTime.h"

#include <charconv>
#include <ctime>

namespace core {

namespace {

using namespace std::chrono;

// Handed out by reference so that the setter and CurrentLocalTime() share one clock, built on
// first use.
std::function<LocalTime()> &clockOverride()
{
    static std::function<LocalTime()> clock;
    return clock;
}

LocalTime systemLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    // If the conversion fails, the UTC seconds are returned as though they were local time.
    if (::localtime_s(&local, &now) != 0)
#else
    if (::localtime_r(&now, &local) == nullptr)
#endif
        return LocalTime{seconds{now}};
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    const local_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                         std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    // A leap second (60) counts as the last second of its minute.
    return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{std::min(local.tm_sec, 59)};
}

// Pads with leading zeros up to `width` (7 at width 2 gives "07"); a longer number is kept whole,
// never cut.
void appendPadded(std::string &out, long long value, int width)
{
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads the step of a stored time that the cursor stands at, moving past it.
class TimeTextReader {
public:
    explicit TimeTextReader(std::string_view text)
        : text_(text)
    {}

    // Between `fewest` and `most` ASCII digits as a number.
    std::optional<int> number(std::size_t fewest, std::size_t most)
    {
        std::size_t length = 0;
        // Stops at `most` even if more digits follow: "123/" read with a limit of 2 gives 12, and
        // the caller's skip('/') then fails at the 3.
        while (at_ + length < text_.size() && length < most && text_[at_ + length] >= '0' && text_[at_ + length] <= '9')
            ++length;
        // The cursor has not moved yet, so a failed read consumes nothing.
        if (length < fewest)
            return std::nullopt;
        int value = 0;
        // The result needs no check: the run holds digits only, and the callers ask for four at
        // most, which fits an int.
        std::from_chars(text_.data() + at_, text_.data() + at_ + length, value);
        at_ += length;
        return value;
    }
    bool skip(char separator)
    {
        if (at_ >= text_.size() || text_[at_] != separator)
            return false;
        ++at_;
        return true;
    }
    // Skips blanks; true when there was at least one.
    bool skipSpaces()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && isSpace(text_[at_]))
            ++at_;
        return at_ > start;
    }
    bool atEnd() const { return at_ == text_.size(); }
    // Looks ahead without moving: is a digit next?
    bool digitNext() const { return at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; }

private:
    // A view only: the text must outlive the reader.
    std::string_view text_;
    // Never passes text_.size(), which keeps the subtraction-free bounds tests above valid.
    std::size_t at_ = 0;
};

} // namespace

std::string FormatLastUpdateCheck(LocalTime time)
{
    // floor rounds towards the past, so the time of day left over is not negative even for times
    // before 1970.
    const local_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    std::string text;
    appendPadded(text, static_cast<unsigned>(date.day()), 2);
    text += '/';
    appendPadded(text, static_cast<unsigned>(date.month()), 2);
    text += '/';
    // Four places, because the parser accepts only a four-digit year: 987 is written "0987".
    appendPadded(text, static_cast<int>(date.year()), 4);
    text += ' ';
    appendPadded(text, clock.hours().count(), 2);
    text += ':';
    appendPadded(text, clock.minutes().count(), 2);
    text += ':';
    appendPadded(text, clock.seconds().count(), 2);
    return text;
}

std::optional<LocalTime> ParseLastUpdateCheck(std::string_view text)
{
    // Day/month/year, then optionally hours:minutes with optional :seconds.
    TimeTextReader reader(text);
    reader.skipSpaces();
    const auto dayNumber = reader.number(1, 2);
    if (!dayNumber || !reader.skip('/'))
        return std::nullopt;
    const auto monthNumber = reader.number(1, 2);
    if (!monthNumber || !reader.skip('/'))
        return std::nullopt;
    const auto yearNumber = reader.number(4, 4);
    if (!yearNumber)
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // A time needs a blank before it. With blanks but no digit after them the date stands alone at
    // midnight; other text is left for the atEnd() test to refuse.
    if (reader.skipSpaces() && reader.digitNext()) {
        const auto hourNumber = reader.number(1, 2);
        if (!hourNumber || !reader.skip(':'))
            return std::nullopt;
        const auto minuteNumber = reader.number(1, 2);
        if (!minuteNumber)
            return std::nullopt;
        hour = *hourNumber;
        minute = *minuteNumber;
        // Once the second colon is there, seconds must follow: "9:05" is read, "9:05:" is refused.
        if (reader.skip(':')) {
            const auto secondNumber = reader.number(1, 2);
            if (!secondNumber)
                return std::nullopt;
            second = *secondNumber;
        }
        reader.skipSpaces();
    }
    if (!reader.atEnd())
        return std::nullopt;

    const year_month_day date{year{*yearNumber}, month{static_cast<unsigned>(*monthNumber)},
                              day{static_cast<unsigned>(*dayNumber)}};
    // The readers limit only the digit count, so ranges are tested here: ok() refuses 31/02, and
    // year 0 is refused separately. This must come before the date is converted to a day count.
    if (!date.ok() || date.year() < year{1} || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return local_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

bool MoreThanOneDayApart(LocalTime first, LocalTime second)
{
    // Subtracting the earlier from the later keeps the span from being negative.
    const seconds span = first > second ? first - second : second - first;
    // Exactly 86400 seconds is not yet more than a day; 86401 is.
    return span > days{1};
}

DailyCheckStep DailyCheckStepFor(const std::optional<std::string> &storedTime, LocalTime now)
{
    if (!storedTime || storedTime->empty())
        return DailyCheckStep::Ask;
    // Unreadable text is kept apart from a missing time: it does not lead to a query now. With a
    // readable time of 12:00:00 yesterday, 12:00:00 today still waits and 12:00:01 asks.
    const std::optional<LocalTime> lastCheck = ParseLastUpdateCheck(*storedTime);
    if (!lastCheck)
        return DailyCheckStep::ReplaceStoredTime;
    return MoreThanOneDayApart(now, *lastCheck) ? DailyCheckStep::Ask : DailyCheckStep::Wait;
}

LocalTime CurrentLocalTime()
{
    // An empty std::function tests false, which is how clearing the override brings back the
    // system clock.
    if (clockOverride())
        return clockOverride()();
    return systemLocalTime();
}

void SetLocalClockForTesting(std::function<LocalTime()> clock)
{
    clockOverride() = std::move(clock);
}

} // namespace core
