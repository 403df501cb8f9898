/*
 * Turns the stored texts of .xlsx cells into typed QVariant values and turns typed values back
 * into display text. parse_number, parse_iso_date and date_from_serial produce the values that
 * cell_text later renders, and shortest_double_text and format_fraction do the number and fraction
 * formatting. is_date_format_code and is_builtin_date_format decide whether a numeric cell's style
 * marks it as a date, which is when date_from_serial should be applied. All functions are
 * stateless; the only shared data are the two function-local static tables, built once on first
 * use.
 */
#include "utils/xlsx_values.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QStringList>
#include <QTime>

#include <cmath>

namespace xlsx {

namespace {

// Milliseconds in one day, 24 * 60 * 60 * 1000, used to split a serial's fraction into a time of
// day.
constexpr qint64 kMsPerDay = 86400000;

// Renders milliseconds as a six-digit microsecond fraction, so 7 ms becomes ".007000" (7 * 1000
// padded to six places), and 0 ms gives an empty string so whole seconds carry no fraction.
QString format_fraction(int ms)
{
    return ms == 0 ? QString() : QStringLiteral(".%1").arg(qint64(ms) * 1000, 6, 10, QLatin1Char('0'));
}

} // namespace

/// OOXML escapes characters that XML cannot carry as _xHHHH_ (and a literal "_x" as _x005F_x).
QString unescape_ooxml(const QString& text)
{
    // Most cell texts carry no escape, so they are returned unchanged without copying into a new
    // buffer.
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        // An escape needs seven characters, '_', 'x', four hex digits and '_', so index i + 6 must
        // exist; "_x005F_x0041_" decodes its first escape to '_' and then copies "x0041_" as is,
        // giving "_x0041_".
        if (i + 6 < text.size() && text.at(i) == QLatin1Char('_') && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            // Four characters that are not valid hex, as in "_xZZZZ_", leave ok false, and the
            // underscore is copied as plain text.
            if (ok) {
                out.append(QChar(code));
                i += 7;
                continue;
            }
        }
        out.append(text.at(i));
        ++i;
    }
    return out;
}

/// A number as the cell stores it: digits alone give a whole number, anything with a decimal point
/// or an exponent gives a double. Text that is no number stays text.
QVariant parse_number(const QString& stored)
{
    const QString text = stored.trimmed();
    // A blank or all-whitespace cell has no value and gives an invalid QVariant.
    if (text.isEmpty()) {
        return {};
    }
    if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        // On failure the untrimmed stored text is returned, not the trimmed copy.
        return ok ? QVariant(d) : QVariant(stored);
    }
    int i = 0;
    bool negative = false;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        negative = text.at(0) == QLatin1Char('-');
        i = 1;
    }
    // A lone "+" or "-" is no number.
    if (i == text.size()) {
        return QVariant(stored);
    }
    for (int k = i; k < text.size(); ++k) {
        const ushort c = text.at(k).unicode();
        if (c < '0' || c > '9') {
            bool ok = false;
            const double d = text.toDouble(&ok);
            return ok ? QVariant(d) : QVariant(stored);
        }
    }
    // Strips leading zeros but always keeps the last digit, so "007" becomes "7" and "000" becomes
    // "0".
    while (i < text.size() - 1 && text.at(i) == QLatin1Char('0')) {
        ++i;
    }
    QString digits = text.mid(i);
    // Drops the sign of a zero, so "-0" and "-000" both give 0.
    if (negative && digits != QLatin1String("0")) {
        digits.prepend(QLatin1Char('-'));
    }
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok);
    // Whole numbers beyond 64 bits keep their digits as text.
    return ok ? QVariant(n) : QVariant(digits);
}

QVariant parse_iso_date(const QString& text)
{
    const QString t = text.trimmed();
    // A '-' marks a date, with or without a time; text without one is read as a time of day alone.
    if (t.contains(QLatin1Char('-'))) {
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            // A date with no time part, such as "2024-03-01", falls back to midnight of that day.
            const QDate d = QDate::fromString(t, Qt::ISODate);
            if (d.isValid()) {
                dt = QDateTime(d, QTime(0, 0));
            }
        }
        if (dt.isValid()) {
            // Keeps the date and clock fields as written and labels them UTC, so a value shows the
            // same digits wherever it is read.
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
        }
    } else {
        const QTime tm = QTime::fromString(t, Qt::ISODateWithMs);
        if (tm.isValid()) {
            return tm;
        }
    }
    return QVariant(text);
}

bool is_builtin_date_format(int num_fmt_id)
{
    // 14-22 and 45-47 are Excel's built-in date and time formats, never listed in styles.xml;
    // 27-36 and 50-58 are the East Asian built-in date formats (年/月/日 and the like).
    static const QSet<int> ids = [] {
        QSet<int> s;
        for (int i = 14; i <= 22; ++i) {
            s.insert(i);
        }
        for (int i = 27; i <= 36; ++i) {
            s.insert(i);
        }
        for (int i = 45; i <= 47; ++i) {
            s.insert(i);
        }
        for (int i = 50; i <= 58; ++i) {
            s.insert(i);
        }
        return s;
    }();
    return ids.contains(num_fmt_id);
}

QString shortest_double_text(double value)
{
    // Non-finite values and zero are handled before formatting, since the digit and exponent split
    // below needs a nonzero finite number.
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    if (value == 0) {
        // The sign of negative zero is kept, giving "-0.0".
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    }
    // "d.ddde+XX": the shortest digits that read back to the same double.
    const QString e = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
    const int epos = e.indexOf(QLatin1Char('e'));
    // The mantissa digits without their point: "1.23e+02" gives digits "123" and exponent 2.
    QString digits = e.left(epos);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(epos + 1).toInt();
    QString out = value < 0 ? QStringLiteral("-") : QString();
    // Exponent form from 1e16 up and below 1e-4: 1e16 gives "1e+16", and 1e-5 gives "1e-05" with a
    // two-digit exponent.
    if (exponent < -4 || exponent >= 16) {
        out += digits.left(1);
        if (digits.size() > 1) {
            out += QLatin1Char('.') + digits.mid(1);
        }
        out += QString(QLatin1Char('e')) + QLatin1Char(exponent < 0 ? '-' : '+') +
               QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    } else if (exponent < 0) {
        // For exponents -4 to -1 the leading zeros are written out: 0.001 has digits "1" and
        // exponent -3, giving "0." + "00" + "1".
        out += QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        // A whole value pads with zeros and keeps ".0": 123.0 has digits "123" and exponent 2,
        // giving "123.0".
        out += digits + QString(exponent + 1 - digits.size(), QLatin1Char('0')) + QStringLiteral(".0");
    } else {
        // Otherwise the point goes after exponent + 1 digits: 1.5 has digits "15" and exponent 0,
        // giving "1.5".
        out += digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    }
    return out;
}

QString cell_text(const QVariant& value)
{
    switch (int(value.type())) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::LongLong:
    case QMetaType::Int:
        // Int and LongLong both go through toLongLong, so either width prints the same way.
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return shortest_double_text(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + format_fraction(dt.time().msec());
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.toString(QStringLiteral("HH:mm:ss")) + format_fraction(t.msec());
    }
    default:
        return value.toString();
    }
}

// Example: "0.00;[Red]-0.00" stops at ';' and keeps "0.00", so it is false, while "yyyy-mm-dd" is
// true; "General" is false because none of its letters is d, m, y, h or s.
bool is_date_format_code(const QString& code)
{
    // Only the first section counts (positive numbers); quoted text, escaped characters, padding,
    // fill characters and bracketed codes ([Red], [$-804]) are no date codes, elapsed-time brackets
    // ([h], [mm], [ss]) are.
    QString kept;
    bool in_quotes = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (in_quotes) {
            // Everything up to the closing quote is skipped, and the closing quote itself ends the
            // quoted run.
            in_quotes = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            in_quotes = true;
        } else if (c == QLatin1Char(';')) {
            break;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // Skips the escaped, padded or fill character that follows, so "\d" or "*y" never
            // counts as a date letter.
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0) {
                // An unclosed bracket stops the scan; only the letters kept so far decide.
                break;
            }
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            static const QStringList elapsed = {QStringLiteral("h"),  QStringLiteral("hh"), QStringLiteral("m"),
                                                QStringLiteral("mm"), QStringLiteral("s"),  QStringLiteral("ss")};
            if (elapsed.contains(inner)) {
                // An elapsed-time code such as "[h]" contributes its letters, while "[Red]" or
                // "[$-804]" contributes nothing.
                kept += inner;
            }
            i = close;
        } else {
            kept += c;
        }
    }
    for (const QChar c : qAsConst(kept)) {
        switch (c.toLower().unicode()) {
        case 'd':
        case 'm':
        case 'y':
        case 'h':
        case 's':
            return true;
        default:
            break;
        }
    }
    return false;
}

QVariant date_from_serial(double serial, bool date1904)
{
    // Excel stores dates as days since its epoch; the 1900 system counts a 29 February 1900 that
    // never was, so serials below 60 are one day late.
    if (!std::isfinite(serial) || std::fabs(serial) > 3000000.0) {
        return {};
    }
    double day = std::floor(serial);
    // The fraction is rounded to whole milliseconds; a fraction close enough to 1 rounds to a full
    // day and moves the result to the next day.
    const qint64 ms = std::llround((serial - day) * double(kMsPerDay));
    // A serial in [0, 1) whose fraction did not round up to a full day is a time without a date.
    if (serial >= 0 && serial < 1 && ms < kMsPerDay) {
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    // Example in the 1900 system: serial 1 becomes day 2, which is 1900-01-01, and serial 59
    // becomes 1900-02-28; serial 60 is not shifted and also lands on 1900-02-28, while 61 gives
    // 1900-03-01.
    if (!date1904 && serial > 0 && serial < 60) {
        day += 1;
    }
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QDateTime dt = QDateTime(epoch.addDays(qint64(day)), QTime(0, 0), Qt::UTC).addMSecs(ms);
    // Dates outside years 1 to 9999, which the cell text format cannot write, give no value.
    if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999) {
        return {};
    }
    return dt;
}

} // namespace xlsx
