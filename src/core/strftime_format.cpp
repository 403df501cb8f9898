/*
 * Formats a date and time against a strftime-style pattern in the program's own code, with English
 * names and fixed composite layouts. format checks the date and time, fills a Parts value and
 * passes it to run. run copies literal characters and checks any E or O modifier. It then sends
 * each directive to emit, which appends numbers through append_number and names from the two
 * tables. emit expands composite directives through emit_all, which calls emit again. Day-of-week,
 * day-of-year and ISO week values are computed only when a directive asks for them and are cached
 * in Parts for the rest of the call.
 */
#include "core/strftime_format.h"

#include <optional>

namespace {

// Indexed by wday(), Sunday at 0; the month table below is indexed by month - 1.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

struct Parts
{
    int year;
    int month; // 1..12
    int day;   // 1..31
    int hour;
    int minute;
    int second;
    QDate date;

    // Day of the year and of the week and the ISO week, worked out only for the directives that use them.
    int yday() const { return week_fields().yday; }         // 0..365
    int wday() const { return week_fields().wday; }         // 0..6, Sunday 0
    int iso_week() const { return week_fields().iso_week; } // 1..53
    int iso_year() const { return week_fields().iso_year; }

private:
    struct WeekFields
    {
        int yday = 0;
        int wday = 0;
        int iso_week = 0;
        int iso_year = 0;
    };
    // Filled on the first call of any of the four accessors and reused afterwards; mutable so the
    // cache can fill through the const Parts that emit receives.
    mutable std::optional<WeekFields> week_;
    const WeekFields& week_fields() const
    {
        if (!week_) {
            WeekFields w;
            w.yday = date.dayOfYear() - 1;
            // QDate numbers Monday 1 to Sunday 7; % 7 turns Sunday into 0 and leaves the other
            // days as they are.
            w.wday = date.dayOfWeek() % 7;
            // weekNumber gives the ISO 8601 week and stores its year, which can differ from the
            // calendar year near January 1: 2000-01-01 is in week 52 of 1999.
            w.iso_week = date.weekNumber(&w.iso_year);
            week_ = w;
        }
        return *week_;
    }
};

// Pads with `pad` until the digits, not counting a minus sign, reach `width`, so -1 at width 2
// gives "-01" and 5 at width 4 gives "0005"; wider values are never cut.
void append_number(QString& out, long long value, int width, char pad = '0')
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest long long from overflowing; digits are
    // gathered least significant first and written back in reverse.
    unsigned long long v =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) {
        out.append(QLatin1Char('-'));
    }
    for (int i = n; i < width; ++i) {
        out.append(QLatin1Char(pad));
    }
    while (n > 0) {
        out.append(QLatin1Char(digits[--n]));
    }
}

void append_name(QString& out, const char* name, bool abbreviated)
{
    out.append(abbreviated ? QLatin1String(name, 3) : QLatin1String(name));
}

int floor_div(int a, int b)
{
    // Rounds toward negative infinity rather than toward zero: floor_div(-1, 100) is -1 and
    // floor_mod(-1, 100) is 99, so year -1 prints %C as "-01" and %y as "99".
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int floor_mod(int a, int b)
{
    return a - floor_div(a, b) * b;
}

bool emit(char directive, const Parts& p, QString& out);

// Walks a fixed ASCII template and hands each %-directive back to emit; the templates hold only
// directives emit knows, so its result goes unchecked.
void emit_all(const char* directives, const Parts& p, QString& out)
{
    // Composite forms are built from plain directives; the separators are literal ASCII.
    for (const char* c = directives; *c != '\0'; ++c) {
        if (*c == '%') {
            emit(*++c, p, out);
        } else {
            out.append(QLatin1Char(*c));
        }
    }
}

bool emit(char directive, const Parts& p, QString& out)
{
    switch (directive) {
    case 'a':
        append_name(out, kDayNames[p.wday()], true);
        return true;
    case 'A':
        append_name(out, kDayNames[p.wday()], false);
        return true;
    case 'b':
    case 'h':
        append_name(out, kMonthNames[p.month - 1], true);
        return true;
    case 'B':
        append_name(out, kMonthNames[p.month - 1], false);
        return true;
    case 'c':
        emit_all("%a %b %e %H:%M:%S %Y", p, out);
        return true;
    case 'C':
        append_number(out, floor_div(p.year, 100), 2);
        return true;
    case 'd':
        append_number(out, p.day, 2);
        return true;
    case 'D':
    case 'x':
        emit_all("%m/%d/%y", p, out);
        return true;
    case 'e':
        append_number(out, p.day, 2, ' ');
        return true;
    case 'F':
        emit_all("%Y-%m-%d", p, out);
        return true;
    case 'g':
        append_number(out, floor_mod(p.iso_year(), 100), 2);
        return true;
    case 'G':
        append_number(out, p.iso_year(), 4);
        return true;
    case 'H':
        append_number(out, p.hour, 2);
        return true;
    case 'I':
        append_number(out, p.hour % 12 == 0 ? 12 : p.hour % 12, 2);
        return true;
    case 'j':
        append_number(out, p.yday() + 1, 3);
        return true;
    case 'm':
        append_number(out, p.month, 2);
        return true;
    case 'M':
        append_number(out, p.minute, 2);
        return true;
    case 'n':
        out.append(QLatin1Char('\n'));
        return true;
    case 'p':
        out.append(p.hour < 12 ? QLatin1String("AM") : QLatin1String("PM"));
        return true;
    case 'r':
        emit_all("%I:%M:%S %p", p, out);
        return true;
    case 'R':
        emit_all("%H:%M", p, out);
        return true;
    case 'S':
        append_number(out, p.second, 2);
        return true;
    case 't':
        out.append(QLatin1Char('\t'));
        return true;
    case 'T':
    case 'X':
        emit_all("%H:%M:%S", p, out);
        return true;
    case 'u':
        append_number(out, p.wday() == 0 ? 7 : p.wday(), 1);
        return true;
    case 'U':
        // Weeks start on Sunday, and days before the first Sunday are week 0. January 1 2000 is a
        // Saturday (yday 0, wday 6), which gives (0+7-6)/7 = 0. The Sunday after it gives
        // (1+7-0)/7 = 1.
        append_number(out, (p.yday() + 7 - p.wday()) / 7, 2);
        return true;
    case 'V':
        append_number(out, p.iso_week(), 2);
        return true;
    case 'w':
        append_number(out, p.wday(), 1);
        return true;
    case 'W':
        // Like %U, but the week starts on Monday: (wday + 6) % 7 makes Monday 0. Monday January 3
        // 2000 gives (2+7-0)/7 = 1. The Sunday before it gives (1+7-6)/7 = 0.
        append_number(out, (p.yday() + 7 - (p.wday() + 6) % 7) / 7, 2);
        return true;
    case 'y':
        append_number(out, floor_mod(p.year, 100), 2);
        return true;
    case 'Y':
        append_number(out, p.year, 4);
        return true;
    case 'z':
    case 'Z':
        return true; // local times carry no zone
    case '%':
        out.append(QLatin1Char('%'));
        return true;
    default:
        return false;
    }
}

// E is accepted only before c, C, x, X, y and Y, and O only before the second set; either way the
// output is the plain directive's.
bool modifier_allows(char modifier, char directive)
{
    const char* allowed = modifier == 'E' ? "cCxXyY" : "deHImMSuUVwWy";
    for (const char* c = allowed; *c != '\0'; ++c) {
        if (*c == directive) {
            return true;
        }
    }
    return false;
}

bool run(const QString& pattern, const Parts& parts, QString& out)
{
    const int length = pattern.size();
    for (int i = 0; i < length; ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            continue;
        }
        if (++i >= length) {
            return false;
        }
        ushort d = pattern.at(i).unicode();
        if (d == 'E' || d == 'O') {
            const char modifier = static_cast<char>(d);
            if (++i >= length) {
                return false;
            }
            d = pattern.at(i).unicode();
            // Without this check a character above 0x7f would be narrowed to char, and its low
            // byte could pass as an ASCII directive letter.
            if (d > 0x7f || !modifier_allows(modifier, static_cast<char>(d))) {
                return false;
            }
        }
        if (d > 0x7f || !emit(static_cast<char>(d), parts, out)) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace strftime_format {

std::optional<QString> format(const QDate& date, const QTime& time, const QString& pattern)
{
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // Value-initialized, so the week cache starts empty and every field is zero before getDate
    // fills it.
    Parts p{};
    p.date = date;
    date.getDate(&p.year, &p.month, &p.day);
    p.hour = time.hour();
    p.minute = time.minute();
    p.second = time.second();

    QString out;
    out.reserve(pattern.size() + 16);
    if (!run(pattern, p, out)) {
        return std::nullopt;
    }
    return out;
}

bool is_valid(const QString& pattern)
{
    // Once the date and time are valid, success depends only on the pattern, so any fixed valid
    // moment serves as a probe.
    return format(QDate(2000, 1, 1), QTime(0, 0), pattern).has_value();
}

} // namespace strftime_format
