#ifndef KESTRUNE_CORE_LOCAL_TIME_H
#define KESTRUNE_CORE_LOCAL_TIME_H

#include <QDateTime>
#include <QHash>

/// Turns instants into local date-times quickly, for code that converts many file times at once.
///
/// Qt 5 makes a Qt::LocalTime date-time through a full time-zone conversion each time (tens of
/// microseconds when TZ is unset), which dominates a scan of a large tree. The UTC offset is instead
/// looked up once per hour of UTC time and the date-time is made with that fixed offset
/// (Qt::OffsetFromUTC): date(), time() and toString() give the local wall-clock time, and comparisons
/// with Qt::LocalTime values of the same instant hold. An hour that holds a change of offset is
/// converted second by second.
class LocalTimeConverter
{
public:
    /// Takes the current time-zone setting of the process.
    LocalTimeConverter();

    /// The local date-time of `msecs` since the epoch (UTC).
    QDateTime from_msecs(qint64 msecs);

    /// The local date-time of `msecs` since the epoch (UTC), without caching.
    static QDateTime local_date_time(qint64 msecs);

    /// The local UTC offset in seconds at `secs` since the epoch, without caching. It comes from the
    /// system's 64-bit local-time function (localtime_r, _localtime64_s), which applies the zone's
    /// rules to every year; Qt 5 assumes standard time before 1970 and borrows another year's rules
    /// after 2037.
    static int utc_offset_at(qint64 secs);

    /// The local UTC offset in seconds at `msecs` since the epoch, looked up once per hour.
    int offset_for(qint64 msecs);
    /// The same without caching.
    static int offset_at_msecs(qint64 msecs);

private:
    qint64 last_hour_ = 0;
    int last_offset_ = 0;
    bool has_last_ = false;
    // Offsets of hours seen earlier; a value of kMixedHour marks an hour with a change of offset.
    QHash<qint64, int> hours_;
};

#endif
