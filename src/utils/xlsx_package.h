#ifndef KESTRUNE_UTILS_XLSX_PACKAGE_H
#define KESTRUNE_UTILS_XLSX_PACKAGE_H

#include <QByteArray>
#include <QString>

#include <functional>

class QXmlStreamReader;

namespace xlsx {

/// The zip container of a workbook held in memory: finds its parts and hands each to an XML
/// parser, with one inflation budget shared by every part read through the same package, so that
/// a zip bomb stops at the budget instead of filling the memory.
class Package
{
public:
    /// Parses one part; returns false with a reason (empty for an XML error of the reader).
    using Handler = std::function<bool(QXmlStreamReader&, QString&)>;

    Package(const QByteArray& data, qint64 budget);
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
};

} // namespace xlsx

#endif
