#ifndef KESTRUNE_CORE_STRFTIME_FORMAT_H
#define KESTRUNE_CORE_STRFTIME_FORMAT_H

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

/// Date and time formatting with the directives of C strftime, done by this program itself so that
/// it gives the same text on every platform and in every locale.
///
/// Directives: %a %A %b %B %c %C %d %D %e %F %g %G %h %H %I %j %m %M %n %p %r %R %S %t %T %u %U %V
/// %w %W %x %X %y %Y %z %Z %%, and the E and O modified forms that C allows (%Ec %EC %Ex %EX %Ey %EY
/// %Od %Oe %OH %OI %Om %OM %OS %Ou %OU %OV %Ow %OW %Oy), each as in the C locale: English day and
/// month names, %c as "%a %b %e %H:%M:%S %Y", %x as "%m/%d/%y", %X as "%H:%M:%S". The values are
/// local times without a time zone, so %z and %Z give empty text. %Y is at least four digits.
/// Every other character, Chinese text included, is copied unchanged.
namespace strftime_format {

/// The date and time formatted with `pattern`, or nothing when the pattern holds a directive not
/// listed above (GNU flags such as %-d included) or ends in a lone %. An invalid date or time is
/// also nothing.
std::optional<QString> format(const QDate& date, const QTime& time, const QString& pattern);

/// True when `format` accepts the pattern.
bool is_valid(const QString& pattern);

} // namespace strftime_format

#endif
