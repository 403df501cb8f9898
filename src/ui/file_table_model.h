#ifndef KESTRUNE_UI_FILE_TABLE_MODEL_H
#define KESTRUNE_UI_FILE_TABLE_MODEL_H

#include "core/rename_session.h"

#include <QAbstractTableModel>

/// The file table's view of a session's items: it reads rows from the session, passes the user's
/// ticks and typed names to it and follows its notifications. It holds no items of its own.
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

    /// Shows the items of `session`, which must outlive the model.
    explicit FileTableModel(RenameSession* session, QObject* parent = nullptr);

    RenameSession* session() const { return session_; }
    /// The item at a row, or nullptr outside the list.
    const FileItem* get_item(int row) const { return session_->item(row); }
    FileItemList get_selected_items() const { return session_->selected_items(); }
    const FileItemList& items() const { return session_->items(); }
    bool is_empty() const { return session_->is_empty(); }
    int size() const { return session_->size(); }
    bool all_selected() const { return session_->all_selected(); }

    /// Ticks or unticks every item.
    void set_all_selected(bool selected);
    /// Ticks all the given rows when any of them is unticked, else unticks them all, and reports it
    /// as one edit of column 0. Rows outside the list are skipped.
    void toggle_selected(const QList<int>& rows);
    /// Tells the view that every cell may show something new.
    void refresh();
    /// Marks the new names as outdated while a preview pass is on its way: they show in grey
    /// italics until it lands.
    void set_stale(bool stale);
    bool is_stale() const { return stale_; }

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
    RenameSession* session_;
    bool stale_ = false;
};

#endif
