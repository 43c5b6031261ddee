#include "localclock.h"

#include <QDateTime>

#include <ctime>
#include <limits>

namespace localclock {

namespace {

// The last day asked about, and whether the zone keeps one offset from the day
// before it to the day after it, so that no time of it is skipped or repeated.
struct SDay
{
    qint64 julian = std::numeric_limits<qint64>::min();
    long offset = 0;
    bool steady = false;
};
thread_local SDay t_day;

long OffsetAt(qint64 seconds)
{
    const time_t t = time_t(seconds);
    std::tm tm{};
    return localtime_r(&t, &tm) ? tm.tm_gmtoff : std::numeric_limits<long>::min();
}

}  // namespace

std::optional<int64_t> Seconds(int year, int month, int day, int hour, int minute, int second)
{
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    const qint64 julian = QDate(year, month, day).toJulianDay();
    const qint64 midnight = (julian - QDate(1970, 1, 1).toJulianDay()) * 86400;
    if (t_day.julian != julian) {
        const long before = OffsetAt(midnight - 86400), noon = OffsetAt(midnight + 43200);
        t_day = {julian, noon, before == noon && noon == OffsetAt(midnight + 2 * 86400)};
    }
    if (t_day.steady)
        return midnight + hour * 3600 + minute * 60 + second - t_day.offset;
    // Near a change of offset the slow reading decides, as everywhere else.
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second));
    if (!local.isValid())
        return std::nullopt;
    return local.toSecsSinceEpoch();
}

}  // namespace localclock
