/*
 * Builds the date and time pieces of new names. The date-time rule stamps a name with one of the
 * item's recorded times, and the EXIF rule builds a whole name from an ordered list of fields:
 * EXIF dates, the camera model, file-system times, the old name and custom text. Times turn into
 * text in two steps. LocalClock converts item times or UTC milliseconds to a LocalDateTime, and
 * strftime_format renders that with the user's pattern. EXIF maps come from _read_exif, which
 * keeps them in exif_cache_ keyed by path and file stamp; begin_datetime_pass starts a new pass on
 * that cache and resets the clock.
 */
#include "core/rename_engine.h"

#include "core/engine_log.h"
#include "core/exif_cache.h"
#include "core/exif_reader.h"
#include "core/file_stamp.h"
#include "core/rule_options.h"
#include "core/strftime_format.h"

namespace {

// The EXIF source tries these in order and takes the first that both parses and formats, so
// DateTime is used only when the other two are absent or unusable.
const QString kExifDateEntries[] = {QStringLiteral("DateTimeOriginal"), QStringLiteral("DateTimeDigitized"),
                                    QStringLiteral("DateTime")};

// An invalid date-time gives no value so callers can fall back; otherwise the formatter's answer
// is passed on, and it has no value when the pattern is rejected.
std::optional<QString> format_local(const LocalDateTime& when, const QString& pattern)
{
    if (!when.isValid()) {
        return std::nullopt;
    }
    return strftime_format::format(when.date, when.time, pattern);
}

/// The file's creation time (or modification time) as the file system reports it now.
std::optional<LocalDateTime> file_system_time(const QString& path, bool modified, LocalClock& clock)
{
    // The stamp is read fresh instead of using the item's recorded times. A file that cannot be
    // stamped, or whose chosen time is unknown, gives no value.
    const std::optional<FileStamp> stamp = read_file_stamp(path);
    if (!stamp) {
        return std::nullopt;
    }
    const std::optional<qint64> msecs = (modified ? stamp->modified : stamp->created).msecs();
    if (!msecs) {
        return std::nullopt;
    }
    // UTC milliseconds go through the clock so this source is local time like the others.
    return clock.from_utc_msecs(*msecs);
}

// Reads at most max_digits ASCII digits starting at pos and moves pos past them; succeeds if at
// least min_digits were read. For "2024:" with limits 4 and 4, value is 2024 and pos stops at the
// colon. pos moves even on failure, so callers abandon the whole text.
bool read_digits(const QString& text, int& pos, int min_digits, int max_digits, int& value)
{
    value = 0;
    int count = 0;
    while (pos < text.size() && count < max_digits) {
        const ushort c = text.at(pos).unicode();
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        ++pos;
        ++count;
    }
    return count >= min_digits;
}

// Consumes exactly one given character; pos is left alone when it is not there.
bool expect(const QString& text, int& pos, char c)
{
    if (pos < text.size() && text.at(pos) == QLatin1Char(c)) {
        ++pos;
        return true;
    }
    return false;
}

/// An EXIF date text, year:month:day hour:minute:second, as a valid local date and time.
std::optional<LocalDateTime> parse_exif_date(const QString& text)
{
    int pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The year needs exactly four digits, month and day one or two each, separated by colons, so
    // "2021:3:05" is accepted.
    if (!read_digits(text, pos, 4, 4, year) || !expect(text, pos, ':') || !read_digits(text, pos, 1, 2, month) ||
        !expect(text, pos, ':') || !read_digits(text, pos, 1, 2, day)) {
        return std::nullopt;
    }
    // Remembering where the date ended lets the next check demand at least one whitespace
    // character: "2021:03:0512:00:00" reads day 05, then finds no space and fails.
    const int date_end = pos;
    while (pos < text.size() && text.at(pos).isSpace()) {
        ++pos;
    }
    // pos != text.size() rejects anything after the seconds, so only the bare form is accepted.
    if (pos == date_end || !read_digits(text, pos, 1, 2, hour) || !expect(text, pos, ':') ||
        !read_digits(text, pos, 1, 2, minute) || !expect(text, pos, ':') || !read_digits(text, pos, 1, 2, second) ||
        pos != text.size()) {
        return std::nullopt;
    }
    // Cameras whose clock was never set write all zeros, which is no date.
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second)) {
        return std::nullopt;
    }
    return LocalDateTime{QDate(year, month, day), QTime(hour, minute, second)};
}

// Renders one field from the chosen source. The EXIF source never falls back to file times.
// Created and modified prefer the item's recorded time and read the file system only when that
// time is invalid. Any other source name gives no value.
std::optional<QString> by_source(const QString& date_source, const QVariantMap& exif_data, const QString& pattern,
                                 const FileItem& file_item, LocalClock& clock)
{
    if (date_source == QLatin1String(rule_options::date_source::exif)) {
        for (const QString& entry : kExifDateEntries) {
            const auto it = exif_data.constFind(entry);
            if (it == exif_data.constEnd()) {
                continue;
            }
            if (const std::optional<LocalDateTime> when = parse_exif_date(it->toString())) {
                if (std::optional<QString> text = format_local(*when, pattern)) {
                    return text;
                }
            }
        }
        return std::nullopt;
    }
    const bool modified = date_source == QLatin1String(rule_options::date_source::modified);
    if (!modified && date_source != QLatin1String(rule_options::date_source::created)) {
        return std::nullopt;
    }
    const ItemTime& recorded = modified ? file_item.modified_time : file_item.created_time;
    if (recorded.isValid()) {
        return format_local(clock.local(recorded), pattern);
    }
    const std::optional<LocalDateTime> now = file_system_time(file_item.original_path, modified, clock);
    return now ? format_local(*now, pattern) : std::nullopt;
}

} // namespace

// Returns the new name and the inserted stamp text; the stamp is empty whenever the name is
// returned unchanged. Any time source other than created or accessed, unknown names included, uses
// the modified time.
std::pair<QString, QString> RenameEngine::_apply_datetime(const QString& name, const DateTimeRule& rule,
                                                          const FileItem& file_item) const
{
    const ItemTime* source = &file_item.modified_time;
    if (rule.time_source == QLatin1String(rule_options::time_source::created)) {
        source = &file_item.created_time;
    } else if (rule.time_source == QLatin1String(rule_options::time_source::accessed)) {
        source = &file_item.accessed_time;
    }
    // An item without a valid time of the chosen kind is stamped with the current time rather than
    // skipped.
    const LocalDateTime when = source->isValid() ? local_clock_.local(*source) : local_clock_.now();

    // A format the formatter rejects leaves the name as it was.
    std::optional<QString> date_text = format_local(when, rule.date_format);
    if (!date_text) {
        return {name, {}};
    }
    // Date and time are joined by an underscore whatever rule.separator is, e.g. "2024-05-01" and
    // "10-30" give "2024-05-01_10-30".
    if (rule.include_time) {
        const std::optional<QString> time_text = format_local(when, rule.time_format);
        if (!time_text) {
            return {name, {}};
        }
        date_text->append(QLatin1Char('_'));
        date_text->append(*time_text);
    }
    QString result;
    result.reserve(name.size() + rule.separator.size() + date_text->size());
    // Every position other than before_name puts the stamp after the name.
    if (rule.position == QLatin1String(rule_options::position::before_name)) {
        result.append(*date_text).append(rule.separator).append(name);
    } else {
        result.append(name).append(rule.separator).append(*date_text);
    }
    return {result, *date_text};
}

// Walks rule.field_order, adding at most one part per code, and joins the parts with
// rule.separator; unknown codes are ignored. Only a missing date with include_date set keeps the
// old name for the whole rule; any other missing part is simply left out.
QString RenameEngine::_apply_exif(const QString& name, const ExifRule& rule, const FileItem& file_item) const
{
    if (rule.field_order.isEmpty()) {
        return name;
    }
    const QVariantMap& exif_data = file_item.exif_data();

    // The file's creation time, asked once per call and only when a field needs it.
    bool creation_asked = false;
    std::optional<LocalDateTime> creation;
    const auto creation_time = [&]() -> const std::optional<LocalDateTime>& {
        if (!creation_asked) {
            creation = file_system_time(file_item.original_path, false, local_clock_);
            creation_asked = true;
        }
        return creation;
    };
    const auto file_date = [&](const std::optional<LocalDateTime>& when, const QString& pattern) {
        return when ? format_local(*when, pattern) : std::nullopt;
    };

    QStringList parts;
    for (const QString& code : rule.field_order) {
        if (code == QLatin1String(rule_options::exif_field::date)) {
            // A source that yields nothing, or an empty string, falls back to the creation time
            // read from the file system. A date found by either route is added even when
            // include_date is off; that flag only decides whether finding none keeps the old name.
            std::optional<QString> date = _get_date_by_source(rule.date_source, exif_data, rule, file_item);
            if (!date || date->isEmpty()) {
                date = file_date(creation_time(), rule.date_format);
            }
            if (date) {
                parts.append(*date);
            } else if (rule.include_date) {
                return name;
            }
        } else if (code == QLatin1String(rule_options::exif_field::time)) {
            // Time falls back the same way, but a missing time never keeps the old name.
            std::optional<QString> time = _get_time_by_source(rule.date_source, exif_data, rule, file_item);
            if (!time || time->isEmpty()) {
                time = file_date(creation_time(), rule.time_format);
            }
            if (time) {
                parts.append(*time);
            }
        } else if (code == QLatin1String(rule_options::exif_field::camera)) {
            // The model is looked up only when EXIF data exists; an empty model adds nothing.
            if (rule.include_camera && !exif_data.isEmpty()) {
                const QString model = exif_data.value(QStringLiteral("Model")).toString();
                if (!model.isEmpty()) {
                    parts.append(model);
                }
            }
        } else if (code == QLatin1String(rule_options::exif_field::original)) {
            if (rule.include_original) {
                parts.append(name);
            }
        } else if (code == QLatin1String(rule_options::exif_field::created)) {
            if (rule.include_created) {
                if (std::optional<QString> date = file_date(creation_time(), rule.date_format)) {
                    parts.append(*date);
                }
            }
        } else if (code == QLatin1String(rule_options::exif_field::modified)) {
            if (rule.include_modified) {
                // The modification time is read fresh for each modified code; it is not kept like
                // the creation time.
                const auto modified = file_system_time(file_item.original_path, true, local_clock_);
                if (std::optional<QString> date = file_date(modified, rule.date_format)) {
                    parts.append(*date);
                }
            }
        } else if (code == QLatin1String(rule_options::exif_field::custom)) {
            if (rule.include_custom && !rule.custom_name.isEmpty()) {
                parts.append(rule.custom_name);
            }
        }
    }
    // When every field was disabled or unavailable there is nothing to join, so the old name
    // stays.
    if (parts.isEmpty()) {
        return name;
    }
    // Characters a name may not hold become the separator itself.
    return _clean_illegal_chars(parts.join(rule.separator), rule.separator);
}

// Same source logic as the time getter, rendered with date_format instead of time_format.
std::optional<QString> RenameEngine::_get_date_by_source(const QString& date_source, const QVariantMap& exif_data,
                                                         const ExifRule& rule, const FileItem& file_item) const
{
    return by_source(date_source, exif_data, rule.date_format, file_item, local_clock_);
}

std::optional<QString> RenameEngine::_get_time_by_source(const QString& date_source, const QVariantMap& exif_data,
                                                         const ExifRule& rule, const FileItem& file_item) const
{
    return by_source(date_source, exif_data, rule.time_format, file_item, local_clock_);
}

// Returns the cached map when the file's stamp matches the kept entry. Otherwise it reads the file
// and stores the result, even a failed one, under that stamp. Without a stamp nothing is cached
// and the file is read on every call.
std::optional<QVariantMap> RenameEngine::_read_exif(const QString& file_path)
{
    const std::optional<FileStamp> stamp = read_file_stamp(file_path);
    if (stamp) {
        if (const ExifCache::Entry* kept = exif_cache_->find(file_path, *stamp)) {
            return kept->data;
        }
    }
    exif_reader::ExifReadResult result = exif_reader::read(file_path);
    // A failed read is only logged at debug level; callers see no value.
    if (!result.data) {
        qCDebug(lc_rename_engine, "%s",
                qUtf8Printable(QStringLiteral("读取EXIF失败 %1: %2").arg(file_path, result.error)));
    }
    // The stamp is taken before the read: a file that changes meanwhile is read again next time.
    if (stamp) {
        exif_cache_->store(file_path, *stamp, result.data);
    }
    return std::move(result.data);
}

void RenameEngine::begin_datetime_pass()
{
    exif_cache_->begin_pass();
    local_clock_.reset();
}
