#ifndef KESTRUNE_UTILS_XLSX_PACKAGE_H
#define KESTRUNE_UTILS_XLSX_PACKAGE_H

#include <QByteArray>
#include <QString>

#include <functional>

class QXmlStreamReader;

namespace xlsx {

/// What the texts of one read may still take in memory, shared by the parts read for it. Every
/// character of text between the tags costs two bytes (a QString's UTF-16), counted as the XML is
/// inflated, before the parser has gathered it; each string and cell adds a fixed cost for the
/// objects that hold it.
struct TextBudget
{
    // Fixed costs beside the characters, measured on 64-bit Linux with the reader's peak memory: a
    // string's block with the heap's own overhead and its slot in the list holding it; a cell of a
    // growing vector together with the text it becomes; one slot of the loaded rows, filled or not.
    static constexpr qint64 string_cost = 96;
    static constexpr qint64 cell_cost = 96;
    static constexpr qint64 slot_cost = 8;

    qint64 limit = 0;     // the whole budget
    qint64 remaining = 0; // what is left of it
    qint64 max_run = 0;   // longest text between two tags, in bytes of XML

    TextBudget(qint64 limit, qint64 max_run) : limit(limit), remaining(limit), max_run(max_run) {}
    /// Takes `bytes` from the budget; false once it is spent.
    bool charge(qint64 bytes)
    {
        remaining -= bytes;
        return remaining >= 0;
    }
    QString spent_message() const;
    QString run_message() const;
};

/// The zip container of a workbook held in memory: finds its parts and hands each to an XML
/// parser, with one inflation budget shared by every part read through the same package, so that
/// a zip bomb stops at the budget instead of filling the memory.
class Package
{
public:
    /// Parses one part; returns false with a reason (empty for an XML error of the reader).
    using Handler = std::function<bool(QXmlStreamReader&, QString&)>;

    Package(const QByteArray& data, qint64 budget, TextBudget& text);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool open(QString& error);
    bool has_part(const QString& part);
    bool parse(const QString& part, const Handler& handler, QString& error);

    /// Moves to the next token; false at the end of the document, on an error or on a DTD, which no
    /// workbook part carries (and which could declare entities).
    static bool advance(QXmlStreamReader& xml, QString& error);

private:
    const QByteArray data_;
    void* zip_ = nullptr;
    qint64 remaining_;
    qint64 budget_;
    TextBudget& text_;
};

} // namespace xlsx

#endif
