#ifndef KESTRUNE_CORE_LOCAL_CLOCK_H
#define KESTRUNE_CORE_LOCAL_CLOCK_H

#include "core/item_time.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>

/// A local calendar date and time of day, without a time zone.
struct LocalDateTime
{
    QDate date;
    QTime time;
    bool isValid() const { return date.isValid() && time.isValid(); }
};

/// Turns instants into local dates and times. Asking the system for the local offset is costly (it
/// may even look at the zone file each time), so the offset is kept per day and asked again only
/// for a day that holds a change of offset.
class LocalClock
{
public:
    /// The local date and time of an instant in milliseconds since 1970-01-01 UTC.
    LocalDateTime from_utc_msecs(qint64 msecs);
    /// The local date and time of a date-time; one already in local time is taken as it is.
    LocalDateTime local(const QDateTime& date_time);
    /// The same for an item's time stamp, without making a date-time of it.
    LocalDateTime local(const ItemTime& time);
    /// The current local date and time.
    LocalDateTime now();
    /// Forgets the kept offsets, so that a change of the system's zone is seen.
    void reset() { day_offsets_.clear(); }

private:
    QHash<qint64, int> day_offsets_; // day since the epoch (UTC) -> offset in seconds
};

#endif
