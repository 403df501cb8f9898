#include "utils/xlsx_reader.h"

#include <minizip/unzip.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace xlsx {

namespace {

// Excel's own grid: 1,048,576 rows and 16,384 columns (A to XFD).
constexpr int kExcelMaxRows = 1048576;
constexpr int kExcelMaxColumns = 16384;
constexpr qint64 kMsPerDay = 86400000;

/// Hands out the bytes of the open zip entry until the read budget is spent; then it reports the end
/// of data and remembers why, so that the XML parser stops instead of inflating a zip bomb.
class BudgetDevice : public QIODevice
{
public:
    BudgetDevice(unzFile zip, qint64& remaining) : zip_(zip), remaining_(remaining) {}

    bool isSequential() const override { return true; }
    bool exceeded = false;
    bool failed = false;

protected:
    qint64 readData(char* data, qint64 max_size) override
    {
        if (exceeded || failed || max_size <= 0) {
            return 0;
        }
        if (remaining_ <= 0) {
            char probe = 0;
            const int n = unzReadCurrentFile(zip_, &probe, 1);
            if (n > 0) {
                exceeded = true;
            } else if (n < 0) {
                failed = true;
            }
            return 0;
        }
        const unsigned chunk = unsigned(std::min<qint64>({max_size, remaining_, qint64(1) << 20}));
        const int n = unzReadCurrentFile(zip_, data, chunk);
        if (n < 0) {
            failed = true;
            return 0;
        }
        remaining_ -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    unzFile zip_;
    qint64& remaining_;
};

/// minizip reads the workbook from memory through these callbacks.
struct MemoryStream
{
    const QByteArray* bytes = nullptr;
    qint64 position = 0;
};

voidpf ZCALLBACK memory_open(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) {
        return nullptr;
    }
    return new MemoryStream{static_cast<const QByteArray*>(opaque), 0};
}

uLong ZCALLBACK memory_read(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<MemoryStream*>(stream);
    const qint64 available = std::max<qint64>(0, s->bytes->size() - s->position);
    const qint64 n = std::min<qint64>(available, qint64(size));
    if (n > 0) {
        memcpy(buffer, s->bytes->constData() + s->position, size_t(n));
        s->position += n;
    }
    return uLong(n);
}

uLong ZCALLBACK memory_write(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memory_tell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<MemoryStream*>(stream)->position);
}

long ZCALLBACK memory_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<MemoryStream*>(stream);
    const qint64 size = s->bytes->size();
    if (offset > ZPOS64_T(size)) {
        return -1;
    }
    qint64 target = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        target = qint64(offset);
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        target = s->position + qint64(offset);
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        target = size + qint64(offset);
        break;
    default:
        return -1;
    }
    if (target < 0 || target > size) {
        return -1;
    }
    s->position = target;
    return 0;
}

int ZCALLBACK memory_close(voidpf, voidpf stream)
{
    delete static_cast<MemoryStream*>(stream);
    return 0;
}

int ZCALLBACK memory_error(voidpf, voidpf)
{
    return 0;
}

bool is_name(const QXmlStreamReader& xml, const char* name)
{
    return xml.name() == QLatin1String(name);
}

QString attribute(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

/// The relationship id attribute (r:id), whatever prefix the file gives its namespace.
QString relationship_id(const QXmlStreamReader& xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) {
            return a.value().toString();
        }
    }
    return {};
}

bool xml_flag(const QString& value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

/// OOXML escapes characters that XML cannot carry as _xHHHH_ (and a literal "_x" as _x005F_x).
QString unescape_ooxml(const QString& text)
{
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        if (i + 6 < text.size() && text.at(i) == QLatin1Char('_') && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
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

/// The text of a rich or plain string element (<si>, <is>): its runs joined, phonetic hints left out.
/// The reader stands on the element's start tag.
QString read_rich_text(QXmlStreamReader& xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (is_name(xml, "t")) {
                text += xml.readElementText();
            } else if (is_name(xml, "rPh") || is_name(xml, "phoneticPr")) {
                xml.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return unescape_ooxml(text);
}

/// A cell reference such as "B3" to 0-based row and column; false when it is no reference inside
/// Excel's grid.
bool parse_reference(const QString& ref, int& row, int& column)
{
    int i = 0;
    int col = 0;
    while (i < ref.size() && i < 4) {
        const ushort c = ref.at(i).unicode();
        if (c >= 'A' && c <= 'Z') {
            col = col * 26 + (c - 'A' + 1);
        } else if (c >= 'a' && c <= 'z') {
            col = col * 26 + (c - 'a' + 1);
        } else {
            break;
        }
        ++i;
    }
    if (i == 0 || i > 3 || col > kExcelMaxColumns) {
        return false;
    }
    qint64 r = 0;
    int digits = 0;
    for (; i < ref.size(); ++i) {
        const ushort c = ref.at(i).unicode();
        if (c == '$' && digits == 0) {
            continue;
        }
        if (c < '0' || c > '9' || digits >= 8) {
            return false;
        }
        r = r * 10 + (c - '0');
        ++digits;
    }
    if (digits == 0 || r < 1 || r > kExcelMaxRows) {
        return false;
    }
    row = int(r - 1);
    column = col - 1;
    return true;
}

/// A number as the cell stores it: digits alone give a whole number, anything with a decimal point
/// or an exponent gives a double. Text that is no number stays text.
QVariant parse_number(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(stored);
    }
    int i = 0;
    bool negative = false;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        negative = text.at(0) == QLatin1Char('-');
        i = 1;
    }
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
    while (i < text.size() - 1 && text.at(i) == QLatin1Char('0')) {
        ++i;
    }
    QString digits = text.mid(i);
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
    if (t.contains(QLatin1Char('-'))) {
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t, Qt::ISODate);
            if (d.isValid()) {
                dt = QDateTime(d, QTime(0, 0));
            }
        }
        if (dt.isValid()) {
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

const QSet<int>& builtin_date_formats()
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
    return ids;
}

QString format_fraction(int ms)
{
    return ms == 0 ? QString() : QStringLiteral(".%1").arg(qint64(ms) * 1000, 6, 10, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text of values

QString shortest_double_text(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    if (value == 0) {
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    }
    // "d.ddde+XX": the shortest digits that read back to the same double.
    const QString e = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
    const int epos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(epos);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(epos + 1).toInt();
    QString out = value < 0 ? QStringLiteral("-") : QString();
    if (exponent < -4 || exponent >= 16) {
        out += digits.left(1);
        if (digits.size() > 1) {
            out += QLatin1Char('.') + digits.mid(1);
        }
        out += QString(QLatin1Char('e')) + QLatin1Char(exponent < 0 ? '-' : '+') +
               QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    } else if (exponent < 0) {
        out += QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        out += digits + QString(exponent + 1 - digits.size(), QLatin1Char('0')) + QStringLiteral(".0");
    } else {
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
            in_quotes = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            in_quotes = true;
        } else if (c == QLatin1Char(';')) {
            break;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0) {
                break;
            }
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            static const QStringList elapsed = {QStringLiteral("h"),  QStringLiteral("hh"), QStringLiteral("m"),
                                                QStringLiteral("mm"), QStringLiteral("s"),  QStringLiteral("ss")};
            if (elapsed.contains(inner)) {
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
    const qint64 ms = std::llround((serial - day) * double(kMsPerDay));
    if (serial >= 0 && serial < 1 && ms < kMsPerDay) {
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    if (!date1904 && serial > 0 && serial < 60) {
        day += 1;
    }
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QDateTime dt = QDateTime(epoch.addDays(qint64(day)), QTime(0, 0), Qt::UTC).addMSecs(ms);
    if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999) {
        return {};
    }
    return dt;
}

// ---------------------------------------------------------------------------------------------
// Sheet

double Sheet::column_width(int column) const
{
    double width = -1;
    for (const ColumnRange& range : column_ranges) {
        if (column >= range.first && column <= range.last) {
            width = range.width;
        }
    }
    return width;
}

QVector<QVector<QVariant>> Sheet::dense_values() const
{
    QVector<QVector<QVariant>> rows(row_count, QVector<QVariant>(column_count));
    for (const Cell& cell : cells) {
        rows[cell.row][cell.column] = cell.value;
    }
    return rows;
}

const Cell* Sheet::cell(int row, int column) const
{
    const auto it = std::lower_bound(
        cells.cbegin(), cells.cend(), std::make_pair(row, column),
        [](const Cell& c, const std::pair<int, int>& key) { return std::make_pair(c.row, c.column) < key; });
    if (it == cells.cend() || it->row != row || it->column != column) {
        return nullptr;
    }
    return &*it;
}

// ---------------------------------------------------------------------------------------------
// Zip access

/// One pass over the workbook's zip: finds parts and parses them with a shared inflation budget.
class Workbook::Reader
{
public:
    using Handler = std::function<bool(QXmlStreamReader&, QString&)>;

    Reader(const QByteArray& data, qint64 budget) : data_(data), remaining_(budget), budget_(budget) {}
    ~Reader()
    {
        if (zip_ != nullptr) {
            unzClose(zip_);
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool open(QString& error)
    {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = memory_open;
        functions.zread_file = memory_read;
        functions.zwrite_file = memory_write;
        functions.ztell64_file = memory_tell;
        functions.zseek64_file = memory_seek;
        functions.zclose_file = memory_close;
        functions.zerror_file = memory_error;
        functions.opaque = const_cast<QByteArray*>(&data_);
        zip_ = unzOpen2_64("workbook", &functions);
        if (zip_ == nullptr) {
            error = QStringLiteral("文件不是有效的Excel工作簿（无法作为zip压缩包打开）");
            if (data_.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"))) {
                error = QStringLiteral("文件不是.xlsx格式的工作簿（它是旧版.xls文件或受密码保护的工作簿）");
            }
            return false;
        }
        return true;
    }

    bool has_part(const QString& part)
    {
        const QByteArray name = part.toUtf8();
        // Part names are case-insensitive in the package format.
        return !part.isEmpty() && name.size() < 256 &&
               (unzLocateFile(zip_, name.constData(), 1) == UNZ_OK ||
                unzLocateFile(zip_, name.constData(), 2) == UNZ_OK);
    }

    bool parse(const QString& part, const Handler& handler, QString& error)
    {
        if (!has_part(part)) {
            error = QStringLiteral("工作簿缺少 %1").arg(part);
            return false;
        }
        if (unzOpenCurrentFile(zip_) != UNZ_OK) {
            error = QStringLiteral("%1 无法解压（文件已损坏或已加密）").arg(part);
            return false;
        }
        BudgetDevice device(zip_, remaining_);
        device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QXmlStreamReader xml(&device);
        QString handler_error;
        const bool ok = handler(xml, handler_error);
        const int closed = unzCloseCurrentFile(zip_);
        if (device.exceeded) {
            error =
                QStringLiteral("解压后的XML数据超过 %1 MB 的读取上限，文件可能已损坏或是恶意构造的").arg(budget_ >> 20);
            return false;
        }
        if (device.failed) {
            error = QStringLiteral("%1 的压缩数据已损坏").arg(part);
            return false;
        }
        if (!ok && !handler_error.isEmpty()) {
            error = handler_error;
            return false;
        }
        if (xml.hasError() || !ok) {
            error = QStringLiteral("%1 的XML格式错误（第%2行第%3列）: %4")
                        .arg(part, QString::number(xml.lineNumber()), QString::number(xml.columnNumber()),
                             xml.errorString());
            return false;
        }
        if (closed == UNZ_CRCERROR) {
            error = QStringLiteral("%1 的压缩数据已损坏（校验失败）").arg(part);
            return false;
        }
        return true;
    }

    /// Moves to the next token; false at the end of the document, on an error or on a DTD, which no
    /// workbook part carries (and which could declare entities).
    static bool advance(QXmlStreamReader& xml, QString& error)
    {
        if (xml.atEnd()) {
            return false;
        }
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            error = QStringLiteral("XML中含有文档类型声明（DTD），不是有效的工作簿内容");
            return false;
        }
        return token != QXmlStreamReader::EndDocument && token != QXmlStreamReader::Invalid;
    }

private:
    const QByteArray data_;
    unzFile zip_ = nullptr;
    qint64 remaining_;
    qint64 budget_;
};

namespace {

struct Relationship
{
    QString type;
    QString target;
};

QString part_directory(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

QString rels_part_of(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

/// A relationship target as a zip entry name: absolute targets (written by some tools, openpyxl
/// among them) start at the package root, the others at the source part's folder.
QString resolve_target(const QString& source_dir, QString target)
{
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString joined = target.startsWith(QLatin1Char('/')) ? target : source_dir + QLatin1Char('/') + target;
    QString clean = QDir::cleanPath(QLatin1Char('/') + joined);
    while (clean.startsWith(QLatin1Char('/'))) {
        clean.remove(0, 1);
    }
    return clean;
}

bool ends_with_type(const QString& type, const char* suffix)
{
    return type.endsWith(QLatin1Char('/') + QLatin1String(suffix));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Workbook

Workbook::Workbook(const Limits& limits) : limits_(limits) {}

bool Workbook::open_file(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开文件: %1").arg(file.errorString());
        return false;
    }
    if (file.size() > limits_.max_file_bytes) {
        error = QStringLiteral("文件超过 %1 MB 的读取上限").arg(limits_.max_file_bytes >> 20);
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("读取文件失败: %1").arg(file.errorString());
        return false;
    }
    return open_data(data, error);
}

bool Workbook::open_data(const QByteArray& data, QString& error)
{
    if (data.size() > limits_.max_file_bytes) {
        error = QStringLiteral("文件超过 %1 MB 的读取上限").arg(limits_.max_file_bytes >> 20);
        return false;
    }
    data_ = data;
    sheet_names_.clear();
    sheets_.clear();
    active_sheet_ = 0;
    date1904_ = false;
    shared_strings_.clear();
    xfs_.clear();
    fonts_.clear();
    fills_.clear();
    borders_.clear();
    xf_is_date_.clear();
    if (!read_structure(error)) {
        data_.clear();
        sheet_names_.clear();
        sheets_.clear();
        return false;
    }
    return true;
}

bool Workbook::read_structure(QString& error)
{
    Reader reader(data_, limits_.max_xml_bytes);
    if (!reader.open(error)) {
        return false;
    }

    const auto read_relationships = [&reader, &error](const QString& part, QHash<QString, Relationship>& out) {
        return reader.parse(
            part,
            [&out](QXmlStreamReader& xml, QString& err) {
                while (Reader::advance(xml, err)) {
                    if (xml.isStartElement() && is_name(xml, "Relationship")) {
                        if (attribute(xml, "TargetMode") == QLatin1String("External")) {
                            continue;
                        }
                        out.insert(attribute(xml, "Id"), {attribute(xml, "Type"), attribute(xml, "Target")});
                    }
                }
                return err.isEmpty();
            },
            error);
    };

    // The package's own relationships name the workbook part; xl/workbook.xml when they are missing.
    QString workbook_part = QStringLiteral("xl/workbook.xml");
    if (reader.has_part(QStringLiteral("_rels/.rels"))) {
        QHash<QString, Relationship> root;
        if (!read_relationships(QStringLiteral("_rels/.rels"), root)) {
            return false;
        }
        for (const Relationship& rel : qAsConst(root)) {
            if (ends_with_type(rel.type, "officeDocument")) {
                workbook_part = resolve_target(QString(), rel.target);
            }
        }
    }
    if (!reader.has_part(workbook_part)) {
        error = QStringLiteral("文件不是有效的Excel工作簿（缺少 %1）").arg(workbook_part);
        return false;
    }

    struct SheetEntry
    {
        QString name;
        QString rid;
    };
    QVector<SheetEntry> entries;
    int active_tab = 0;
    bool view_seen = false;
    const bool workbook_ok = reader.parse(
        workbook_part,
        [&](QXmlStreamReader& xml, QString& err) {
            while (Reader::advance(xml, err)) {
                if (!xml.isStartElement()) {
                    continue;
                }
                if (is_name(xml, "workbookPr")) {
                    date1904_ = xml_flag(attribute(xml, "date1904"));
                } else if (is_name(xml, "workbookView") && !view_seen) {
                    view_seen = true;
                    active_tab = attribute(xml, "activeTab").toInt();
                } else if (is_name(xml, "sheet")) {
                    entries.append({attribute(xml, "name"), relationship_id(xml)});
                }
            }
            return err.isEmpty();
        },
        error);
    if (!workbook_ok) {
        return false;
    }
    if (entries.isEmpty()) {
        error = QStringLiteral("工作簿中没有工作表");
        return false;
    }

    const QString workbook_dir = part_directory(workbook_part);
    QHash<QString, Relationship> rels;
    if (!read_relationships(rels_part_of(workbook_part), rels)) {
        return false;
    }
    for (const SheetEntry& entry : qAsConst(entries)) {
        const auto it = rels.constFind(entry.rid);
        if (it == rels.cend()) {
            error = QStringLiteral("工作表“%1”缺少对应的部件").arg(entry.name);
            return false;
        }
        SheetRef ref{entry.name, {}};
        if (!ends_with_type(it->type, "chartsheet")) {
            ref.part = resolve_target(workbook_dir, it->target);
        }
        sheets_.append(ref);
        sheet_names_.append(entry.name);
    }
    active_sheet_ = (active_tab >= 0 && active_tab < sheets_.size()) ? active_tab : 0;

    QString strings_part;
    QString styles_part;
    for (const Relationship& rel : qAsConst(rels)) {
        if (ends_with_type(rel.type, "sharedStrings")) {
            strings_part = resolve_target(workbook_dir, rel.target);
        } else if (ends_with_type(rel.type, "styles")) {
            styles_part = resolve_target(workbook_dir, rel.target);
        }
    }

    if (reader.has_part(strings_part)) {
        const bool ok = reader.parse(
            strings_part,
            [this](QXmlStreamReader& xml, QString& err) {
                while (Reader::advance(xml, err)) {
                    if (xml.isStartElement() && is_name(xml, "si")) {
                        shared_strings_.append(read_rich_text(xml));
                    }
                }
                return err.isEmpty();
            },
            error);
        if (!ok) {
            return false;
        }
    }

    if (reader.has_part(styles_part)) {
        QHash<int, QString> custom_formats;
        const bool ok = reader.parse(
            styles_part,
            [this, &custom_formats](QXmlStreamReader& xml, QString& err) {
                QString section; // the list of styleSheet being read
                int depth = 0;
                while (Reader::advance(xml, err)) {
                    if (xml.isEndElement()) {
                        if (--depth == 1) {
                            section.clear();
                        }
                        continue;
                    }
                    if (!xml.isStartElement()) {
                        continue;
                    }
                    ++depth;
                    if (depth == 2) {
                        section = xml.name().toString();
                        continue;
                    }
                    if (section == QLatin1String("numFmts") && is_name(xml, "numFmt")) {
                        custom_formats.insert(attribute(xml, "numFmtId").toInt(), attribute(xml, "formatCode"));
                    } else if (section == QLatin1String("fonts")) {
                        if (is_name(xml, "font")) {
                            fonts_.append(Font());
                        } else if (!fonts_.isEmpty() && is_name(xml, "b")) {
                            const QString val = attribute(xml, "val");
                            fonts_.last().bold = val.isEmpty() || xml_flag(val);
                        } else if (!fonts_.isEmpty() && is_name(xml, "color")) {
                            fonts_.last().color = attribute(xml, "rgb");
                        }
                    } else if (section == QLatin1String("fills")) {
                        if (is_name(xml, "fill")) {
                            fills_.append(Fill());
                        } else if (!fills_.isEmpty() && is_name(xml, "patternFill")) {
                            fills_.last().pattern = attribute(xml, "patternType");
                        } else if (!fills_.isEmpty() && is_name(xml, "gradientFill")) {
                            fills_.last().pattern = QStringLiteral("gradient");
                        } else if (!fills_.isEmpty() && is_name(xml, "fgColor")) {
                            fills_.last().fg = attribute(xml, "rgb");
                        } else if (!fills_.isEmpty() && is_name(xml, "bgColor")) {
                            fills_.last().bg = attribute(xml, "rgb");
                        }
                    } else if (section == QLatin1String("borders")) {
                        if (is_name(xml, "border")) {
                            borders_.append(Border());
                        } else if (!borders_.isEmpty() && depth == 4) {
                            Border& b = borders_.last();
                            const QString style = attribute(xml, "style");
                            if (is_name(xml, "left") || is_name(xml, "start")) {
                                b.left = style;
                            } else if (is_name(xml, "right") || is_name(xml, "end")) {
                                b.right = style;
                            } else if (is_name(xml, "top")) {
                                b.top = style;
                            } else if (is_name(xml, "bottom")) {
                                b.bottom = style;
                            }
                        }
                    } else if (section == QLatin1String("cellXfs")) {
                        if (is_name(xml, "xf")) {
                            Xf xf;
                            xf.num_fmt = attribute(xml, "numFmtId").toInt();
                            xf.font = attribute(xml, "fontId").toInt();
                            xf.fill = attribute(xml, "fillId").toInt();
                            xf.border = attribute(xml, "borderId").toInt();
                            xfs_.append(xf);
                        } else if (!xfs_.isEmpty() && is_name(xml, "alignment")) {
                            xfs_.last().horizontal = attribute(xml, "horizontal");
                            xfs_.last().vertical = attribute(xml, "vertical");
                        }
                    }
                }
                return err.isEmpty();
            },
            error);
        if (!ok) {
            return false;
        }
        xf_is_date_.reserve(xfs_.size());
        for (const Xf& xf : qAsConst(xfs_)) {
            const auto custom = custom_formats.constFind(xf.num_fmt);
            xf_is_date_.append(custom != custom_formats.cend() ? is_date_format_code(*custom)
                                                               : builtin_date_formats().contains(xf.num_fmt));
        }
    }
    return true;
}

bool Workbook::is_date_style(int style) const
{
    return style >= 0 && style < xf_is_date_.size() && xf_is_date_.at(style);
}

CellFormat Workbook::format(int style) const
{
    CellFormat f;
    if (style < 0 || style >= xfs_.size()) {
        return f;
    }
    const Xf& xf = xfs_.at(style);
    f.num_fmt_id = xf.num_fmt;
    f.horizontal = xf.horizontal;
    f.vertical = xf.vertical;
    if (xf.font >= 0 && xf.font < fonts_.size()) {
        f.bold = fonts_.at(xf.font).bold;
        f.font_color = fonts_.at(xf.font).color;
    }
    if (xf.fill >= 0 && xf.fill < fills_.size()) {
        f.fill_pattern = fills_.at(xf.fill).pattern;
        f.fill_fg = fills_.at(xf.fill).fg;
        f.fill_bg = fills_.at(xf.fill).bg;
    }
    if (xf.border >= 0 && xf.border < borders_.size()) {
        const Border& b = borders_.at(xf.border);
        f.border_left = b.left;
        f.border_right = b.right;
        f.border_top = b.top;
        f.border_bottom = b.bottom;
    }
    return f;
}

bool Workbook::read_sheet(int index, Sheet& sheet, QString& error) const
{
    sheet = Sheet();
    if (index < 0 || index >= sheets_.size()) {
        error = QStringLiteral("工作表不存在");
        return false;
    }
    const QString& part = sheets_.at(index).part;
    if (part.isEmpty()) {
        return true; // a chart sheet holds no cells
    }
    Reader reader(data_, limits_.max_xml_bytes);
    if (!reader.open(error)) {
        return false;
    }
    std::vector<Cell>& cells = sheet.cells;
    bool sorted = true;
    const bool ok = reader.parse(
        part,
        [&](QXmlStreamReader& xml, QString& err) {
            int row = -1;
            int column = -1;
            while (Reader::advance(xml, err)) {
                if (!xml.isStartElement()) {
                    continue;
                }
                if (is_name(xml, "row")) {
                    const QString r = attribute(xml, "r");
                    if (r.isEmpty()) {
                        ++row;
                    } else {
                        bool num = false;
                        const qint64 n = r.toLongLong(&num);
                        if (!num || n < 1 || n > kExcelMaxRows) {
                            err = QStringLiteral("行号无效: %1").arg(r);
                            return false;
                        }
                        row = int(n - 1);
                    }
                    column = -1;
                    continue;
                }
                if (is_name(xml, "col")) {
                    const int first = std::clamp(attribute(xml, "min").toInt(), 1, kExcelMaxColumns);
                    const int last = std::clamp(attribute(xml, "max").toInt(), first, kExcelMaxColumns);
                    sheet.column_ranges.push_back({first - 1, last - 1, attribute(xml, "width").toDouble()});
                    continue;
                }
                if (!is_name(xml, "c")) {
                    continue;
                }
                Cell cell;
                const QString ref = attribute(xml, "r");
                if (ref.isEmpty()) {
                    cell.row = std::max(row, 0);
                    cell.column = column + 1;
                    if (cell.column >= kExcelMaxColumns) {
                        err =
                            QStringLiteral("单元格位置无效: 第%1行超过 %2 列").arg(cell.row + 1).arg(kExcelMaxColumns);
                        return false;
                    }
                } else if (!parse_reference(ref, cell.row, cell.column)) {
                    err = QStringLiteral("单元格位置无效: %1").arg(ref.left(40));
                    return false;
                }
                if (cell.row >= limits_.max_rows) {
                    err = QStringLiteral("工作表超过 %1 行的读取上限").arg(limits_.max_rows);
                    return false;
                }
                if (qint64(cells.size()) >= limits_.max_cells) {
                    err = QStringLiteral("工作表超过 %1 个单元格的读取上限").arg(limits_.max_cells);
                    return false;
                }
                row = cell.row;
                column = cell.column;
                cell.style = attribute(xml, "s").toInt();
                const QString type = attribute(xml, "t");

                QString stored;
                bool has_value = false;
                QString inline_text;
                bool has_inline = false;
                while (xml.readNextStartElement()) {
                    if (is_name(xml, "v")) {
                        stored = xml.readElementText();
                        has_value = true;
                    } else if (is_name(xml, "is")) {
                        inline_text = read_rich_text(xml);
                        has_inline = true;
                    } else {
                        xml.skipCurrentElement();
                    }
                }
                if (xml.hasError()) {
                    return false;
                }

                if (type == QLatin1String("inlineStr")) {
                    if (has_inline) {
                        cell.value = inline_text;
                    } else if (has_value) {
                        cell.value = stored;
                    }
                } else if (!has_value) {
                    // A formula without a stored result, or a cell that only carries a style.
                } else if (type == QLatin1String("s")) {
                    bool num = false;
                    const qint64 i = stored.trimmed().toLongLong(&num);
                    if (!num || i < 0 || i >= shared_strings_.size()) {
                        err = QStringLiteral("单元格 %1 引用的共享字符串索引 %2 超出范围（共 %3 个）")
                                  .arg(ref.left(40), stored.left(40), QString::number(shared_strings_.size()));
                        return false;
                    }
                    cell.value = shared_strings_.at(int(i));
                } else if (type == QLatin1String("b")) {
                    cell.value = xml_flag(stored.trimmed());
                } else if (type == QLatin1String("e") || type == QLatin1String("str")) {
                    cell.value = unescape_ooxml(stored);
                } else if (type == QLatin1String("d")) {
                    cell.value = parse_iso_date(stored);
                } else {
                    cell.value = parse_number(stored);
                    const int vt = int(cell.value.type());
                    if ((vt == QMetaType::LongLong || vt == QMetaType::Double) && is_date_style(cell.style)) {
                        const QVariant date = date_from_serial(cell.value.toDouble(), date1904_);
                        if (date.isValid()) {
                            cell.value = date;
                        }
                    }
                }
                if (!cells.empty()) {
                    const Cell& prev = cells.back();
                    sorted = sorted && std::make_pair(prev.row, prev.column) < std::make_pair(cell.row, cell.column);
                }
                cells.push_back(std::move(cell));
            }
            return err.isEmpty();
        },
        error);
    if (!ok) {
        sheet = Sheet();
        return false;
    }
    if (!sorted) {
        // Cells out of order or written twice: the last one written counts.
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return std::make_pair(a.row, a.column) < std::make_pair(b.row, b.column);
        });
        std::vector<Cell> unique;
        unique.reserve(cells.size());
        for (Cell& c : cells) {
            if (!unique.empty() && unique.back().row == c.row && unique.back().column == c.column) {
                unique.back() = std::move(c);
            } else {
                unique.push_back(std::move(c));
            }
        }
        cells.swap(unique);
    }
    for (const Cell& c : cells) {
        sheet.row_count = std::max(sheet.row_count, c.row + 1);
        sheet.column_count = std::max(sheet.column_count, c.column + 1);
    }
    if (qint64(sheet.row_count) * sheet.column_count > limits_.max_cells) {
        error = QStringLiteral("工作表过大（%1 行 × %2 列），超过 %3 个单元格的读取上限")
                    .arg(sheet.row_count)
                    .arg(sheet.column_count)
                    .arg(limits_.max_cells);
        sheet = Sheet();
        return false;
    }
    return true;
}

} // namespace xlsx
