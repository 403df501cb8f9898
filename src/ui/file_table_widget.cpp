#include "ui/file_table_widget.h"

#include "ui/file_table_model.h"

#include <QHeaderView>

#include <algorithm>

FileTableWidget::FileTableWidget(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSortingEnabled(false);
    setDragEnabled(false);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(false);
    // A fixed row height keeps a list of 100,000 rows from measuring every row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void FileTableWidget::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    const int widths[FileTableModel::ColumnCount] = {40, 200, 200, 60, 80, 200};
    for (int column = 0; column < FileTableModel::ColumnCount; ++column) {
        setColumnWidth(column, widths[column]);
    }
}

QList<int> FileTableWidget::highlighted_rows() const
{
    QList<int> rows;
    if (!selectionModel()) {
        return rows;
    }
    // Whole rows are highlighted, so the selection ranges give the rows without visiting every cell.
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.append(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}
