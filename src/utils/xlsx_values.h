#ifndef KESTRUNE_UTILS_XLSX_VALUES_H
#define KESTRUNE_UTILS_XLSX_VALUES_H

#include <QString>
#include <QVariant>

/// Cell values of .xlsx workbooks: how the stored texts become typed values and how typed values
/// become the texts the program works with.
namespace xlsx {

/// The text of a cell value: numbers as stored ("42" stays 42, 42.0 stays 42.0, exponent form from
/// 1e16 up and below 1e-4), booleans as True/False, dates as YYYY-MM-DD HH:MM:SS, times as HH:MM:SS.
QString cell_text(const QVariant& value);

/// A double in its shortest round-trip decimal form: fixed for exponents -4 to 15 (a whole value
/// keeps ".0"), else d.ddde+XX.
QString shortest_double_text(double value);

/// True when a number format code shows a date or a time.
bool is_date_format_code(const QString& code);

/// True for Excel's built-in number formats that show dates or times; styles.xml never lists them.
bool is_builtin_date_format(int num_fmt_id);

/// Converts a date serial under the workbook's date system; an invalid QVariant when the serial is no
/// representable date.
QVariant date_from_serial(double serial, bool date1904);

/// A number as the cell stores it: digits alone give a whole number (qlonglong, or its digits as
/// text beyond 64 bits), anything with a decimal point or an exponent a double; text that is no
/// number stays text.
QVariant parse_number(const QString& stored);

/// An ISO 8601 date cell (t="d") as a date-time or a time of day; unreadable text stays text.
QVariant parse_iso_date(const QString& text);

/// Undoes the _xHHHH_ escapes that OOXML uses for characters XML cannot carry.
QString unescape_ooxml(const QString& text);

} // namespace xlsx

#endif
