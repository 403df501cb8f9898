/*
 * Opens an .xlsx zip held in memory and feeds its XML parts to a QXmlStreamReader under two
 * limits. Package::open must succeed first: it points minizip at the memory_* callbacks, which
 * read the byte array through a MemoryStream cursor. parse locates a part, opens it and wraps it
 * in a BudgetDevice. The device draws down remaining_, shared by every parse on the same Package,
 * and charges text to a TextBudget held by reference. parse then runs the handler and turns the
 * device's flags and XML errors into a message; advance is the reading step for handlers and
 * refuses a DTD.
 */
#include "utils/xlsx_package.h"

#include <minizip/unzip.h>

#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace xlsx {

namespace {

/// Hands out the bytes of the open zip entry until the read budget is spent; then it reports the end
/// of data and remembers why, so that the XML parser stops instead of inflating a zip bomb. The text
/// between tags is charged to the text budget on its way through: QXmlStreamReader gathers a whole
/// text before it reports it, so a limit checked on its results would come too late.
class BudgetDevice : public QIODevice
{
public:
    // remaining_ and text_ are references, so what one part spends is gone for the next; the
    // device must not outlive them.
    BudgetDevice(unzFile zip, qint64& remaining, TextBudget& text) : zip_(zip), remaining_(remaining), text_(text) {}

    bool isSequential() const override { return true; }
    bool exceeded = false;
    bool failed = false;
    bool text_spent = false;
    bool run_too_long = false;

protected:
    qint64 readData(char* data, qint64 max_size) override
    {
        // Once a limit has tripped, every further read reports end of data, so the parser winds
        // down.
        if (exceeded || failed || max_size <= 0) {
            return 0;
        }
        // With the budget spent, one byte is probed: more data means the entry is larger than
        // allowed, while 0 means it ended exactly at the budget and counts as a clean end.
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
        // Reads at most 1 MiB at a time; for example, 300 bytes of budget left and a 16 KiB
        // request read 300.
        const unsigned chunk = unsigned(std::min<qint64>({max_size, remaining_, qint64(1) << 20}));
        const int n = unzReadCurrentFile(zip_, data, chunk);
        if (n < 0) {
            failed = true;
            return 0;
        }
        remaining_ -= n;
        // The bytes just read still count against remaining_; returning 0 hides them from the
        // parser.
        if (!charge_text(data, n)) {
            return 0;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    /// Charges the text outside tags; false once a limit is passed. A '>' inside an attribute value
    /// ends the tag early here, which only counts a little more text than there is.
    bool charge_text(const char* data, qint64 size)
    {
        const char* p = data;
        const char* const end = data + size;
        while (p < end) {
            // in_tag_ and run_ persist across calls, since a tag or a text run can span chunks.
            if (in_tag_) {
                const auto* close = static_cast<const char*>(memchr(p, '>', size_t(end - p)));
                if (close == nullptr) {
                    break;
                }
                in_tag_ = false;
                p = close + 1;
                continue;
            }
            const auto* open = static_cast<const char*>(memchr(p, '<', size_t(end - p)));
            const qint64 length = (open != nullptr ? open : end) - p;
            // run_ is the current text run and resets only at '<', so a run split over chunks adds
            // up until a tag starts.
            run_ += length;
            if (run_ > text_.max_run) {
                run_too_long = true;
                return false;
            }
            // Text is charged at two bytes per input byte, the most a UTF-16 QString needs for it.
            if (!text_.charge(2 * length)) {
                text_spent = true;
                return false;
            }
            if (open == nullptr) {
                break;
            }
            in_tag_ = true;
            run_ = 0;
            p = open + 1;
        }
        return true;
    }

    unzFile zip_;
    qint64& remaining_;
    TextBudget& text_;
    bool in_tag_ = false;
    qint64 run_ = 0;
};

/// minizip reads the workbook from memory through these callbacks.
struct MemoryStream
{
    const QByteArray* bytes = nullptr;
    qint64 position = 0;
};

// opaque is the QByteArray set in open. Each open allocates a cursor that memory_close deletes,
// and write mode is refused, so the archive can only be read.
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
    // Reads at or past the end return 0 bytes.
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
    // Offsets are unsigned, so SEEK_END succeeds only with 0. Any target outside 0..size fails and
    // leaves the position unchanged.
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

// No error state is kept; failures show through the results of the other callbacks.
int ZCALLBACK memory_error(voidpf, voidpf)
{
    return 0;
}

unzFile zip_of(void* handle)
{
    return static_cast<unzFile>(handle);
}

} // namespace

QString TextBudget::spent_message() const
{
    // limit >> 20 gives whole MiB for the message, so a limit of 67,108,864 shows as 64.
    return QStringLiteral("工作簿中的文本超过 %1 MB 的读取上限").arg(limit >> 20);
}

QString TextBudget::run_message() const
{
    return QStringLiteral("工作簿中有一段文本超过 %1 MB 的读取上限").arg(max_run >> 20);
}

// budget_ keeps the starting budget for parse's message, while remaining_ counts it down.
Package::Package(const QByteArray& data, qint64 budget, TextBudget& text)
    : data_(data), remaining_(budget), budget_(budget), text_(text)
{
}

Package::~Package()
{
    // zip_ stays null when open failed, so only an opened archive is closed.
    if (zip_ != nullptr) {
        unzClose(zip_of(zip_));
    }
}

bool Package::open(QString& error)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = memory_open;
    functions.zread_file = memory_read;
    functions.zwrite_file = memory_write;
    functions.ztell64_file = memory_tell;
    functions.zseek64_file = memory_seek;
    functions.zclose_file = memory_close;
    functions.zerror_file = memory_error;
    // minizip hands this pointer back as opaque to every callback, so data_ must stay in place
    // while zip_ is open.
    functions.opaque = const_cast<QByteArray*>(&data_);
    zip_ = unzOpen2_64("workbook", &functions);
    if (zip_ == nullptr) {
        error = QStringLiteral("文件不是有效的Excel工作簿（无法作为zip压缩包打开）");
        // A compound-document signature at the start gets a more specific message that names the
        // legacy or protected forms.
        if (data_.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"))) {
            error = QStringLiteral("文件不是.xlsx格式的工作簿（它是旧版.xls文件或受密码保护的工作簿）");
        }
        return false;
    }
    return true;
}

bool Package::has_part(const QString& part)
{
    // A match makes the part minizip's current file, which parse relies on when it opens it next.
    // An exact-case lookup is tried before a case-insensitive one, and names of 256 or more UTF-8
    // bytes are refused without a lookup.
    const QByteArray name = part.toUtf8();
    // Part names are case-insensitive in the package format.
    return !part.isEmpty() && name.size() < 256 &&
           (unzLocateFile(zip_of(zip_), name.constData(), 1) == UNZ_OK ||
            unzLocateFile(zip_of(zip_), name.constData(), 2) == UNZ_OK);
}

bool Package::parse(const QString& part, const Handler& handler, QString& error)
{
    if (!has_part(part)) {
        error = QStringLiteral("工作簿缺少 %1").arg(part);
        return false;
    }
    if (unzOpenCurrentFile(zip_of(zip_)) != UNZ_OK) {
        error = QStringLiteral("%1 无法解压（文件已损坏或已加密）").arg(part);
        return false;
    }
    // The device reads whatever entry is current; its flags are checked after the handler returns.
    BudgetDevice device(zip_of(zip_), remaining_, text_);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QXmlStreamReader xml(&device);
    QString handler_error;
    const bool ok = handler(xml, handler_error);
    // The entry is closed before any error is reported, so the archive is ready for the next part.
    const int closed = unzCloseCurrentFile(zip_of(zip_));
    // Errors are ranked: exceeded budget, corrupt compressed data, a text limit, the handler's own
    // message, then the XML position. Each of the first three cuts reading short, which would
    // otherwise surface as a misleading XML error.
    if (device.exceeded) {
        error = QStringLiteral("解压后的XML数据超过 %1 MB 的读取上限，文件可能已损坏或是恶意构造的").arg(budget_ >> 20);
        return false;
    }
    if (device.failed) {
        error = QStringLiteral("%1 的压缩数据已损坏").arg(part);
        return false;
    }
    if (device.text_spent || device.run_too_long) {
        error = device.text_spent ? text_.spent_message() : text_.run_message();
        return false;
    }
    if (!ok && !handler_error.isEmpty()) {
        error = handler_error;
        return false;
    }
    if (xml.hasError() || !ok) {
        error =
            QStringLiteral("%1 的XML格式错误（第%2行第%3列）: %4")
                .arg(part, QString::number(xml.lineNumber()), QString::number(xml.columnNumber()), xml.errorString());
        return false;
    }
    // A checksum mismatch on close counts only when everything else passed.
    if (closed == UNZ_CRCERROR) {
        error = QStringLiteral("%1 的压缩数据已损坏（校验失败）").arg(part);
        return false;
    }
    return true;
}

bool Package::advance(QXmlStreamReader& xml, QString& error)
{
    // Returns true while there is a token to handle, and false at the end, on an invalid token or
    // on a DTD; only the DTD also sets error.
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

} // namespace xlsx
