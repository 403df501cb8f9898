/*
 * Converts UTC instants into local calendar dates and times by adding a UTC offset from
 * LocalTimeConverter::utc_offset_at. The offset is cached per UTC day in day_offsets_.
 * from_utc_msecs does the work: now and both local overloads feed it milliseconds, except for
 * values already in local time, which are taken as they are. The cache is cleared once it reaches
 * kMaxKeptDays entries, or by reset().
 */
#include "core/local_clock.h"

#include "core/local_time.h"

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
constexpr int kNoSingleOffset = 1 << 30; // the day holds a change of offset
// kUnknown is the lookup default for a day not yet cached. Both markers lie far beyond any real
// offset in seconds.
constexpr int kUnknown = kNoSingleOffset + 1;
constexpr int kMaxKeptDays = 200000;

qint64 floor_div(qint64 a, qint64 b)
{
    // Rounds toward negative infinity, so instants before the epoch fall in the earlier day or
    // second: -1 divided by 1000 gives -1, not 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int system_offset(qint64 msecs)
{
    return LocalTimeConverter::utc_offset_at(floor_div(msecs, 1000));
}

LocalDateTime split(qint64 local_msecs)
{
    // Example: local_msecs -1 gives day -1 and 86399999 ms into it, which is 23:59:59.999 on
    // 1969-12-31.
    const qint64 day = floor_div(local_msecs, kMsecsPerDay);
    // Julian day 2440588 is 1970-01-01.
    return {QDate::fromJulianDay(day + 2440588),
            QTime::fromMSecsSinceStartOfDay(static_cast<int>(local_msecs - day * kMsecsPerDay))};
}

} // namespace

LocalDateTime LocalClock::from_utc_msecs(qint64 msecs)
{
    const qint64 day = floor_div(msecs, kMsecsPerDay);
    int offset = day_offsets_.value(day, kUnknown);
    if (offset == kUnknown) {
        // Clearing the whole table bounds its size. Days seen again are simply asked for again.
        if (day_offsets_.size() >= kMaxKeptDays) {
            day_offsets_.clear();
        }
        // Offsets change at most once within a day, so equal offsets at both ends hold all day.
        const int first = system_offset(day * kMsecsPerDay);
        // This is the last millisecond of the UTC day.
        const int last = system_offset((day + 1) * kMsecsPerDay - 1);
        offset = first == last ? first : kNoSingleOffset;
        day_offsets_.insert(day, offset);
    }
    if (offset == kNoSingleOffset) {
        offset = system_offset(msecs);
    }
    return split(msecs + static_cast<qint64>(offset) * 1000);
}

LocalDateTime LocalClock::local(const QDateTime& date_time)
{
    if (!date_time.isValid()) {
        return {};
    }
    if (date_time.timeSpec() == Qt::LocalTime) {
        return {date_time.date(), date_time.time()};
    }
    return from_utc_msecs(date_time.toMSecsSinceEpoch());
}

LocalDateTime LocalClock::local(const ItemTime& time)
{
    if (time.is_wall_clock()) {
        return local(time.value());
    }
    const std::optional<qint64> msecs = time.utc_msecs();
    return msecs ? from_utc_msecs(*msecs) : LocalDateTime();
}

LocalDateTime LocalClock::now()
{
    return from_utc_msecs(QDateTime::currentMSecsSinceEpoch());
}
