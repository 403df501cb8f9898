#ifndef KESTRUNE_UTILS_XLS_PROBE_H
#define KESTRUNE_UTILS_XLS_PROBE_H

#include <QString>

#include <optional>

/// Looks into a legacy .xls workbook (a BIFF5 or BIFF8 stream inside a compound document) for the
/// sizes that decide how much memory FreeXL takes when it opens the file: FreeXL allocates a cell for
/// every position in the size that a sheet declares, and a pointer for every shared string that the
/// workbook announces, before it reads a single value. A small file can declare 65,536 rows of 256
/// columns, so these are checked before FreeXL sees the file.
namespace xls_probe {

struct Sizes
{
    qint64 largest_sheet_cells = 0; // declared rows × columns of the largest sheet
    qint64 shared_strings = 0;      // unique strings announced by the shared string table
};

/// The declared sizes, or nothing when the file is no compound document holding a workbook stream
/// in a form read here.
std::optional<Sizes> read(const QString& path);

} // namespace xls_probe

#endif
