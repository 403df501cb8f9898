#include "ui/file_table_widget.h"

#include "ui/file_table_model.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

/// Opens a cell's editor over the whole cell: the style's item padding would leave it too low for its text.
class WholeCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& /*index*/) const override
    {
        editor->setGeometry(option.rect);
    }
};

} // namespace

FileTableWidget::FileTableWidget(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new WholeCellDelegate(this));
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
    // Tab moves on to the next control instead of walking the cells.
    setTabKeyNavigation(false);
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

void FileTableWidget::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    auto* file_model = qobject_cast<FileTableModel*>(model());
    if (!plain || !file_model || state() == QAbstractItemView::EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        // Typing a space would otherwise open the editor over the new name and blank it.
        if (!highlighted_rows().isEmpty()) {
            file_model->toggle_selected(highlighted_rows());
        } else if (currentIndex().isValid()) {
            file_model->toggle_selected({currentIndex().row()});
        }
        event->accept();
        return;
    case Qt::Key_Delete:
        Q_EMIT remove_requested();
        event->accept();
        return;
    case Qt::Key_F2:
        if (currentIndex().isValid()) {
            const QModelIndex name = file_model->index(currentIndex().row(), FileTableModel::NewNameColumn);
            // Moves only the cell cursor, so that the highlighted rows stay as they are.
            selectionModel()->setCurrentIndex(name, QItemSelectionModel::NoUpdate);
            edit(name);
        }
        event->accept();
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}
