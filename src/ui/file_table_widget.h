#ifndef KESTRUNE_UI_FILE_TABLE_WIDGET_H
#define KESTRUNE_UI_FILE_TABLE_WIDGET_H

#include <QTableView>

/// The six-column file table: whole-row highlight, several rows at once, no sorting, no drag and
/// drop (neither moving rows nor dropping files from outside).
class FileTableWidget : public QTableView
{
    Q_OBJECT

public:
    explicit FileTableWidget(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    /// The distinct highlighted rows, ascending.
    QList<int> highlighted_rows() const;
};

#endif
