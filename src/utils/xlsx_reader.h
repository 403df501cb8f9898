#ifndef KESTRUNE_UTILS_XLSX_READER_H
#define KESTRUNE_UTILS_XLSX_READER_H

#include "utils/xlsx_values.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <vector>

/// A reader of .xlsx workbooks (Office Open XML spreadsheets) in values mode: a formula cell gives
/// the result stored with it. Workbooks are outside input, so every read is bounded by `Limits`.
///
/// Cell values are QVariants: invalid (no value), QString (text and error values such as "#N/A"),
/// qlonglong (a number stored without decimal point or exponent), double (any other number), bool,
/// QDateTime (a date marked as UTC, standing for the naive date-time written in the cell) and
/// QTime (a pure time of day).
namespace xlsx {

class Package;

/// The defaults keep a whole load, accepted or refused, under 300 MB of peak memory in the window:
/// the file is held in memory, and the texts take about their budget.
struct Limits
{
    qint64 max_file_bytes = qint64(64) << 20;
    qint64 max_xml_bytes = qint64(200) << 20; // inflated XML per read
    /// Memory that the texts of the shared strings and of one sheet may take together (see
    /// TextBudget); every cell counts, since each becomes a text of the loaded rows.
    qint64 max_text_bytes = qint64(96) << 20;
    /// Longest text between two tags, in bytes of XML. Excel keeps at most 32,767 characters in a
    /// cell, which even written as character references stay well below it.
    qint64 max_text_run = qint64(1) << 20;
    int max_rows = 1000000;
    qint64 max_cells = 10000000;
};

struct Cell
{
    int row = 0;    // 0-based
    int column = 0; // 0-based
    QVariant value;
    int style = 0;
};

struct Sheet
{
    int row_count = 0;       // last used row, 1-based count from row 1
    int column_count = 0;    // last used column, counted from A
    std::vector<Cell> cells; // cells present in the file, sorted by row and column
    struct ColumnRange
    {
        int first = 0; // 0-based, inclusive
        int last = 0;
        double width = 0;
    };
    std::vector<ColumnRange> column_ranges; // in file order

    /// The width stored for a 0-based column, or -1 when the file sets none.
    double column_width(int column) const;

    /// All rows from A1, each as wide as the used range; an absent cell is an invalid QVariant.
    QVector<QVector<QVariant>> dense_values() const;
    const Cell* cell(int row, int column) const;
};

/// The formatting of one cell style, as stored (colours as ARGB hex texts such as "FF2563EB").
struct CellFormat
{
    bool bold = false;
    QString font_color;
    QString fill_pattern; // empty or "none" when the cell has no fill
    QString fill_fg;
    QString fill_bg;
    QString border_left;
    QString border_right;
    QString border_top;
    QString border_bottom;
    QString horizontal;
    QString vertical;
    int num_fmt_id = 0;
};

class Workbook
{
public:
    explicit Workbook(const Limits& limits = Limits());

    /// Reads the workbook's structure (sheets, shared strings, styles). The file's bytes are kept,
    /// so later sheet reads do not depend on the file staying as it was.
    bool open_file(const QString& path, QString& error);
    bool open_data(const QByteArray& data, QString& error);

    const QStringList& sheet_names() const { return sheet_names_; }
    /// The sheet that was active when the workbook was saved (0 when the file names none or an
    /// unusable one).
    int active_sheet() const { return active_sheet_; }
    bool uses_1904() const { return date1904_; }

    bool read_sheet(int index, Sheet& sheet, QString& error) const;
    CellFormat format(int style) const;

private:
    struct SheetRef
    {
        QString name;
        QString part; // zip entry name, empty for a sheet without cells (chart sheet)
    };
    struct Xf
    {
        int num_fmt = 0;
        int font = 0;
        int fill = 0;
        int border = 0;
        QString horizontal;
        QString vertical;
    };
    struct Font
    {
        bool bold = false;
        QString color;
    };
    struct Fill
    {
        QString pattern;
        QString fg;
        QString bg;
    };
    struct Border
    {
        QString left, right, top, bottom;
    };

    bool read_structure(QString& error);
    bool read_styles(Package& package, const QString& part, QString& error);
    bool is_date_style(int style) const;

    Limits limits_;
    QByteArray data_;
    QStringList sheet_names_;
    QVector<SheetRef> sheets_;
    int active_sheet_ = 0;
    bool date1904_ = false;
    QVector<QString> shared_strings_;
    qint64 text_left_ = 0; // of the text budget, after the shared strings
    QVector<Xf> xfs_;
    QVector<Font> fonts_;
    QVector<Fill> fills_;
    QVector<Border> borders_;
    QVector<bool> xf_is_date_;
};

} // namespace xlsx

#endif
