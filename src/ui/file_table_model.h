#ifndef KESTRUNE_UI_FILE_TABLE_MODEL_H
#define KESTRUNE_UI_FILE_TABLE_MODEL_H

#include "core/rename_engine.h"

#include <QAbstractTableModel>
#include <QSet>

/// The window's one ordered list of items, shown by the file table. The engine's preview, the run,
/// the duplicate check and the export all work on items() in place.
class FileTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        CheckColumn = 0,
        OriginalNameColumn = 1,
        NewNameColumn = 2,
        TypeColumn = 3,
        StatusColumn = 4,
        InfoColumn = 5,
        ColumnCount = 6,
    };

    explicit FileTableModel(QObject* parent = nullptr);

    /// The given list becomes the model's list (moved in, not copied).
    void set_items(FileItemList items);
    /// The item at a row, or nullptr outside the list.
    const FileItem* get_item(int row) const;
    /// Replaces the item at a row; ignored outside the list.
    void update_item(int row, const FileItem& item);
    FileItemList get_selected_items() const;

    FileItemList& items() { return items_; }
    const FileItemList& items() const { return items_; }
    bool is_empty() const { return items_.isEmpty(); }
    int size() const { return items_.size(); }
    bool all_selected() const;
    /// The original paths of all items, for skipping paths already listed.
    QSet<QString> original_paths() const;

    void append_items(const FileItemList& items);
    /// Removes the items at the given rows (any order, duplicates allowed); rows outside are skipped.
    /// Returns the number removed.
    int remove_rows(const QList<int>& rows);
    void clear_items();
    /// Ticks or unticks every item.
    void set_all_selected(bool selected);
    /// Ticks all the given rows when any of them is unticked, else unticks them all, and reports it
    /// as one edit of column 0. Rows outside the list are skipped.
    void toggle_selected(const QList<int>& rows);
    /// Tells the view that every cell may show something new (after a preview pass or a run).
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString info_text(const FileItem& item);

Q_SIGNALS:
    /// The user changed a cell: ticked or unticked column 0, or typed a new name into column 2.
    void cell_edited(int row, int column);

private:
    FileItemList items_;
};

#endif
