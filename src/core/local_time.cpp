#include "core/local_time.h"

#include <ctime>

namespace {

constexpr qint64 kHourSecs = 3600;
// No real UTC offset comes near this value.
constexpr int kMixedHour = 1 << 30;

qint64 floor_div(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

LocalTimeConverter::LocalTimeConverter()
{
#ifndef Q_OS_WIN
    // localtime_r need not look at TZ again; a change of time zone since the last scan should count.
    ::tzset();
#endif
}

int LocalTimeConverter::utc_offset_at(qint64 secs)
{
    std::tm tm{};
#ifdef Q_OS_WIN
    const __time64_t t = secs;
    const bool converted = ::_localtime64_s(&tm, &t) == 0;
#else
    const std::time_t t = static_cast<std::time_t>(secs);
    const bool converted = ::localtime_r(&t, &tm) != nullptr;
#endif
    if (!converted) {
        // Outside the system's range (Windows knows 1970 to 3000 only).
        return QDateTime::fromMSecsSinceEpoch(secs * 1000, Qt::LocalTime).offsetFromUtc();
    }
    // The local wall-clock time as seconds since 1970-01-01 00:00 (Julian day 2440588), minus the
    // instant, is the offset.
    const qint64 days = QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).toJulianDay() - 2440588;
    const qint64 wall = days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return static_cast<int>(wall - secs);
}

int LocalTimeConverter::offset_for(qint64 msecs)
{
    const qint64 secs = floor_div(msecs, 1000);
    const qint64 hour = floor_div(secs, kHourSecs);
    int offset = 0;
    if (has_last_ && hour == last_hour_) {
        offset = last_offset_;
    } else {
        const auto it = hours_.constFind(hour);
        if (it != hours_.constEnd()) {
            offset = it.value();
        } else {
            // Offsets change at most once within an hour, so equal offsets at both ends hold throughout.
            const int first = utc_offset_at(hour * kHourSecs);
            const int last = utc_offset_at(hour * kHourSecs + kHourSecs - 1);
            offset = first == last ? first : kMixedHour;
            hours_.insert(hour, offset);
        }
        last_hour_ = hour;
        last_offset_ = offset;
        has_last_ = true;
    }
    return offset == kMixedHour ? utc_offset_at(secs) : offset;
}

QDateTime LocalTimeConverter::from_msecs(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offset_for(msecs));
}

int LocalTimeConverter::offset_at_msecs(qint64 msecs)
{
    return utc_offset_at(floor_div(msecs, 1000));
}

QDateTime LocalTimeConverter::local_date_time(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, utc_offset_at(floor_div(msecs, 1000)));
}
