#ifndef KESTRUNE_UI_FILE_TABLE_WIDGET_H
#define KESTRUNE_UI_FILE_TABLE_WIDGET_H

#include <QTableView>

/// The six-column file table: whole-row highlight, several rows at once, no sorting, no drag and
/// drop (neither moving rows nor dropping files from outside). Keys: Tab leaves the table, Space
/// ticks or unticks the highlighted rows, Delete asks to remove them, F2 edits the new name.
class FileTableWidget : public QTableView
{
    Q_OBJECT

public:
    explicit FileTableWidget(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    /// The distinct highlighted rows, ascending.
    QList<int> highlighted_rows() const;

Q_SIGNALS:
    /// Delete was pressed: the highlighted rows are to leave the list (after the usual question).
    void remove_requested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif
