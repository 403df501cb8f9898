/*
 * Packs a date-time into one 64-bit number whose two low bits give its kind. Above them is the
 * instant in milliseconds; for a fixed offset, the offset in minutes is also held there, biased
 * into 12 bits. A value that does not fit falls back: an unpackable offset is kept as a bare
 * instant, and an instant out of range is kept as absent.
 */
#include "core/item_time.h"

#include "core/local_time.h"

namespace {

// An instant beside its kind: about 73 million years either way of 1970.
constexpr qint64 kInstantLimit = std::numeric_limits<qint64>::max() / 4 - 4;
// An instant beside an offset and the kind: 2^49 milliseconds, about 17,800 years.
constexpr qint64 kOffsetInstantLimit = (Q_INT64_C(1) << 49) - 1;
constexpr int kOffsetBias = 2048; // offsets of -2048 to 2047 minutes

qint64 floor_div(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    // Rounds toward negative infinity, unlike '/': floor_div(-5, 4096) is -1, so the offset bits
    // read back from a negative packed value stay in 0..4095.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

ItemTime::ItemTime(const QDateTime& date_time)
{
    if (!date_time.isValid()) {
        return;
    }
    switch (date_time.timeSpec()) {
    case Qt::LocalTime:
        *this = make(date_time.toMSecsSinceEpoch(), Kind::LocalTime);
        break;
    case Qt::UTC:
        *this = make(date_time.toMSecsSinceEpoch(), Kind::Utc);
        break;
    case Qt::OffsetFromUTC:
    case Qt::TimeZone:
        *this = at_offset(date_time.toMSecsSinceEpoch(), date_time.offsetFromUtc());
        break;
    }
}

ItemTime ItemTime::at_offset(qint64 msecs, int offset_secs)
{
    // An offset that is not a whole number of minutes, lies outside -2048..2047 minutes, or comes
    // with an instant beyond 2^49 ms would not survive packing. The instant is then kept without
    // its offset.
    if (offset_secs % 60 != 0 || offset_secs / 60 < -kOffsetBias || offset_secs / 60 >= kOffsetBias ||
        msecs < -kOffsetInstantLimit || msecs > kOffsetInstantLimit) {
        return make(msecs, Kind::Instant);
    }
    ItemTime time;
    // For example, 1000 ms at +60 minutes gives (1000*4096 + 2108)*4 + 0 = 16,392,432.
    time.raw_ = (msecs * 4096 + (offset_secs / 60 + kOffsetBias)) * 4 + static_cast<qint64>(Kind::Offset);
    return time;
}

ItemTime ItemTime::make(qint64 msecs, Kind kind)
{
    ItemTime time;
    // Outside the limit raw_ stays kAbsent, so the time reads as absent.
    if (msecs >= -kInstantLimit && msecs <= kInstantLimit) {
        time.raw_ = msecs * 4 + static_cast<qint64>(kind);
    }
    return time;
}

qint64 ItemTime::msecs() const
{
    return kind() == Kind::Offset ? floor_div(payload(), 4096) : payload();
}

QDateTime ItemTime::value() const
{
    if (!isValid()) {
        return {};
    }
    switch (kind()) {
    case Kind::Offset: {
        const qint64 packed = payload();
        // The floored remainder less the bias gives back the minutes: packed 4,098,108 gives 2108
        // - 2048 = 60.
        const int minutes = int(packed - floor_div(packed, 4096) * 4096) - kOffsetBias;
        return QDateTime::fromMSecsSinceEpoch(msecs(), Qt::OffsetFromUTC, minutes * 60);
    }
    case Kind::LocalTime:
        return QDateTime::fromMSecsSinceEpoch(msecs(), Qt::LocalTime);
    case Kind::Utc:
        return QDateTime::fromMSecsSinceEpoch(msecs(), Qt::UTC);
    case Kind::Instant:
        break;
    }
    return LocalTimeConverter::local_date_time(msecs());
}

std::optional<qint64> ItemTime::utc_msecs() const
{
    if (!isValid()) {
        return std::nullopt;
    }
    return msecs();
}
