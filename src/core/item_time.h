#ifndef KESTRUNE_CORE_ITEM_TIME_H
#define KESTRUNE_CORE_ITEM_TIME_H

#include <QDateTime>
#include <QString>

#include <limits>
#include <optional>

/// A time stamp of a listed item, or its absence, in eight bytes and without a block of its own.
///
/// A QDateTime in a fixed offset from UTC (as the scanner makes them) holds a separate heap block;
/// a long list keeps millions of them. This packs the instant with its kind into one number: a
/// fixed offset of whole minutes (every zone's offset since about 1900) within about 17,000 years
/// of 1970, or an instant in Qt::LocalTime or Qt::UTC. A date-time in another time zone is kept at
/// its offset; one that does not pack is kept as its instant and read in the system's local time.
class ItemTime
{
public:
    ItemTime() = default;
    /// Implicit, so that a date-time can be assigned as before; an invalid one is absent.
    ItemTime(const QDateTime& date_time); // NOLINT(google-explicit-constructor)
    /// The instant `msecs` after 1970-01-01 00:00 UTC at `offset_secs` east of UTC.
    static ItemTime at_offset(qint64 msecs, int offset_secs);

    bool isValid() const { return raw_ != kAbsent; }
    /// The date-time as it was given; invalid when absent.
    QDateTime value() const;
    operator QDateTime() const { return value(); } // NOLINT(google-explicit-constructor)
    /// Milliseconds since 1970-01-01 00:00 UTC; nothing when absent.
    std::optional<qint64> utc_msecs() const;
    /// The date-time was given in Qt::LocalTime: its wall-clock date and time are what it means.
    bool is_wall_clock() const { return isValid() && kind() == Kind::LocalTime; }

    qint64 toMSecsSinceEpoch() const { return value().toMSecsSinceEpoch(); }
    QString toString(const QString& format) const { return value().toString(format); }
    QDate date() const { return value().date(); }
    QTime time() const { return value().time(); }

    friend bool operator==(const ItemTime& a, const ItemTime& b) { return a.value() == b.value(); }
    friend bool operator!=(const ItemTime& a, const ItemTime& b) { return !(a == b); }
    friend bool operator==(const ItemTime& a, const QDateTime& b) { return a.value() == b; }
    friend bool operator!=(const ItemTime& a, const QDateTime& b) { return !(a == b); }

private:
    // The two lowest bits of raw_.
    enum class Kind
    {
        Offset,    // above them: (msecs * 4096 + offset in minutes + 2048)
        LocalTime, // above them: msecs
        Utc,       // above them: msecs
        Instant,   // above them: msecs, read in the system's local time
    };
    static constexpr qint64 kAbsent = std::numeric_limits<qint64>::min();
    static ItemTime make(qint64 msecs, Kind kind);
    Kind kind() const { return static_cast<Kind>(raw_ & 3); }
    qint64 payload() const { return (raw_ - (raw_ & 3)) / 4; }
    qint64 msecs() const;

    qint64 raw_ = kAbsent;
};
Q_DECLARE_TYPEINFO(ItemTime, Q_PRIMITIVE_TYPE);

#endif
