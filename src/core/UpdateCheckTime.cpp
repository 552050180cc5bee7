#include "core/UpdateCheckTime.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

using namespace std::chrono;

std::function<LocalTime()> &clockOverride()
{
    static std::function<LocalTime()> clock;
    return clock;
}

LocalTime systemLocalTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    const local_days day{year{date.year()} / month{static_cast<unsigned>(date.month())} /
                         std::chrono::day{static_cast<unsigned>(date.day())}};
    return day + hours{time.hour()} + minutes{time.minute()} + seconds{time.second()};
}

QString twoDigits(long long value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatLastUpdateCheck(LocalTime time)
{
    const local_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    return twoDigits(static_cast<unsigned>(date.day())) + QLatin1Char('/') +
           twoDigits(static_cast<unsigned>(date.month())) + QLatin1Char('/') +
           QStringLiteral("%1").arg(static_cast<int>(date.year()), 4, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           twoDigits(clock.hours().count()) + QLatin1Char(':') + twoDigits(clock.minutes().count()) + QLatin1Char(':') +
           twoDigits(clock.seconds().count());
}

std::optional<LocalTime> ParseLastUpdateCheck(const QString &text)
{
    // Day/month/year, then optionally hours:minutes with optional :seconds.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})(?:\s+([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto field = [&match](int index) { return match.captured(index).toInt(); };

    const year_month_day date{year{field(3)}, month{static_cast<unsigned>(field(2))},
                              day{static_cast<unsigned>(field(1))}};
    const int hour = field(4);
    const int minute = field(5);
    const int second = field(6);
    if (!date.ok() || date.year() < year{1} || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return local_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

bool MoreThanOneDayApart(LocalTime first, LocalTime second)
{
    const seconds span = first > second ? first - second : second - first;
    return span > days{1};
}

LocalTime CurrentLocalTime()
{
    if (clockOverride())
        return clockOverride()();
    return systemLocalTime();
}

void SetLocalClockForTesting(std::function<LocalTime()> clock)
{
    clockOverride() = std::move(clock);
}
