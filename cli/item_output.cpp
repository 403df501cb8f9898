#include "cli/item_output.h"

#include "cli/console.h"
#include "core/escaped_utf8.h"
#include "core/native_name.h"

#include <QDir>

namespace cli {

namespace {

// Output is gathered in blocks, so that 100,000 lines cost a few hundred writes.
class BlockWriter
{
public:
    explicit BlockWriter(std::FILE* out) : out_(out) { buffer_.reserve(block_size + 4096); }
    ~BlockWriter() { flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    BlockWriter& operator<<(const QByteArray& bytes)
    {
        buffer_.append(bytes);
        if (buffer_.size() >= block_size) {
            flush();
        }
        return *this;
    }
    BlockWriter& operator<<(const char* text)
    {
        buffer_.append(text);
        return *this;
    }
    BlockWriter& operator<<(char c)
    {
        buffer_.append(c);
        return *this;
    }
    /// Appends the text as tsv_field gives it.
    BlockWriter& field(QStringView text)
    {
        append_tsv_field(buffer_, text);
        if (buffer_.size() >= block_size) {
            flush();
        }
        return *this;
    }

    void flush()
    {
        if (!buffer_.isEmpty()) {
            console::write(out_, buffer_.constData(), static_cast<size_t>(buffer_.size()));
            buffer_.resize(0); // keeps its room for the next block
        }
        std::fflush(out_);
    }

private:
    static constexpr int block_size = 64 * 1024;
    std::FILE* out_;
    QByteArray buffer_;
};

QString shown_path(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

void append_tsv_field(QByteArray& out, QStringView text)
{
    if (!append_escaped_utf8(out, text, false)) {
        // Pairs, and the bytes of a name that is not UTF-8, are left to the native encoding.
        out += tsv_field(text.toString());
    }
}

QByteArray tsv_field(const QString& text)
{
    // Names are written in their exact native bytes, also where these are not UTF-8.
    QByteArray bytes = native_name::encode(text);
    if (bytes.contains('\t') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    }
    return bytes;
}

QByteArray json_string(const QString& text)
{
    if (native_name::has_undecodable(text)) {
        // Each byte of a name that is not UTF-8 is written as the escape of the lone surrogate that
        // stands for it (\udcff for the byte 0xff, as Python's surrogateescape spells it): the JSON
        // stays valid and the name stays exact.
        QByteArray out = "\"";
        int start = 0;
        const auto append_plain = [&out, &text](int from, int to) {
            const QByteArray part = json_string(text.mid(from, to - from));
            out.append(part.constData() + 1, part.size() - 2);
        };
        for (int i = 0; i < text.size(); ++i) {
            const ushort c = text.at(i).unicode();
            if (c < 0xDC80 || c > 0xDCFF || (i > 0 && text.at(i - 1).isHighSurrogate())) {
                continue;
            }
            append_plain(start, i);
            out.append("\\udc").append(QByteArray::number(c & 0xFF, 16).rightJustified(2, '0'));
            start = i + 1;
        }
        append_plain(start, text.size());
        out.append('"');
        return out;
    }
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (byte < 0x20) {
            switch (c) {
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                out.append("\\u00").append(QByteArray::number(byte, 16).rightJustified(2, '0'));
            }
        } else {
            out.append(c);
        }
    }
    out.append('"');
    return out;
}

void write_tsv(const FileItemList& items, std::FILE* out)
{
    BlockWriter writer(out);
    // A scanned folder's items share its text, which is turned into bytes once for all of them. Its
    // part ends with '/', so the two parts encode and escape as the whole path would.
    QString folder;
    QByteArray folder_field;
    for (const FileItem& item : items) {
        const ItemPath& path = item.original_path;
        if (!path.split_at_folder()) {
            writer.field(shown_path(path));
        } else {
            if (!path.folder_part().isSharedWith(folder) && path.folder_part() != folder) {
                folder = path.folder_part();
                folder_field = tsv_field(shown_path(folder));
            }
            writer << folder_field;
            writer.field(shown_path(path.name_part()));
        }
        writer << '\t';
        writer.field(item.new_name) << '\t';
        writer.field(status_key(item.status)) << '\t';
        writer.field(item.error_message()) << '\n';
    }
}

void write_json(const FileItemList& items, std::FILE* out)
{
    BlockWriter writer(out);
    writer << "[";
    bool first = true;
    for (const FileItem& item : items) {
        writer << (first ? "\n  {" : ",\n  {");
        first = false;
        writer << "\"original_path\": " << json_string(shown_path(item.original_path))
               << ", \"original_name\": " << json_string(item.original_name)
               << ", \"new_name\": " << json_string(item.new_name)
               << ", \"status\": " << json_string(status_key(item.status))
               << ", \"error_message\": " << json_string(item.error_message())
               << ", \"excel_mapped\": " << (item.excel_mapped ? "true" : "false") << "}";
    }
    writer << (first ? "]\n" : "\n]\n");
}

void print_line(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    console::write(out, bytes.constData(), static_cast<size_t>(bytes.size()));
    std::fflush(out);
}

} // namespace cli
