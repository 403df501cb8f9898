#ifndef KESTRUNE_CLI_ITEM_OUTPUT_H
#define KESTRUNE_CLI_ITEM_OUTPUT_H

#include "core/rename_engine.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdio>

namespace cli {

/// Writes one line per item, tab-separated: original_path, new_name, status, error_message.
void write_tsv(const FileItemList& items, std::FILE* out);

/// Writes one JSON array with an object per item.
void write_json(const FileItemList& items, std::FILE* out);

/// One TSV field as UTF-8; tab, line feed and carriage return are written as \t, \n and \r.
QByteArray tsv_field(const QString& text);
/// Appends tsv_field(text) to `out`, encoding straight into it where the text is plain UTF-16.
void append_tsv_field(QByteArray& out, QStringView text);

/// A JSON string literal (quotes included) for the text.
QByteArray json_string(const QString& text);

/// Writes a line of text and a line break to the stream as UTF-8.
void print_line(std::FILE* out, const QString& text);

} // namespace cli

#endif
