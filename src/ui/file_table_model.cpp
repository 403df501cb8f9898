/*
 * Presents a RenameSession's items as a six-column Qt table model without keeping any rows of its
 * own. The constructor relays the session's insert, remove, reset and change signals to Qt's
 * begin/end calls and dataChanged, so views follow the session directly. data reads each row
 * through the session's shown item. setData and toggle_selected write ticks and typed names back
 * to the session and announce them through cell_edited. The stale flag only alters how the
 * new-name column is drawn and leaves its text as it is.
 */
#include "ui/file_table_model.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>

FileTableModel::FileTableModel(RenameSession* session, QObject* parent) : QAbstractTableModel(parent), session_(session)
{
    // Qt needs each begin call closed by its end call before the next change starts, so the
    // session must send each "about to" signal and its follower as a pair.
    connect(session_, &RenameSession::rows_about_to_be_inserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(session_, &RenameSession::rows_inserted, this, [this] { endInsertRows(); });
    connect(session_, &RenameSession::rows_about_to_be_removed, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(session_, &RenameSession::rows_removed, this, [this] { endRemoveRows(); });
    connect(session_, &RenameSession::about_to_reset, this, [this] { beginResetModel(); });
    connect(session_, &RenameSession::reset, this, [this] { endResetModel(); });
    // A changed range covers every column: first 2 and last 4 mark cells (2,0) through (4,5).
    connect(session_, &RenameSession::rows_changed, this,
            [this](int first, int last) { Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1)); });
}

void FileTableModel::set_all_selected(bool selected)
{
    session_->set_all_selected(selected);
}

void FileTableModel::toggle_selected(const QList<int>& rows)
{
    // Only a non-negative result, taken as the first affected row, leads to a single cell_edited
    // for the tick column; a negative one reports nothing, however many rows were passed.
    const int first = session_->toggle_selected(rows);
    if (first >= 0) {
        Q_EMIT cell_edited(first, CheckColumn);
    }
}

void FileTableModel::refresh()
{
    // One notification for the whole table: the view repaints only the rows it shows.
    if (!session_->is_empty()) {
        // An empty session is skipped, since index(-1, 0) would be invalid.
        Q_EMIT dataChanged(index(0, 0), index(session_->size() - 1, ColumnCount - 1));
    }
}

void FileTableModel::set_stale(bool stale)
{
    // Setting the same value again sends no repaint.
    if (stale == stale_) {
        return;
    }
    stale_ = stale;
    if (!session_->is_empty()) {
        // Only the new-name column changes, and only in the three roles that stale affects; its
        // text stays as it was.
        Q_EMIT dataChanged(index(0, NewNameColumn), index(session_->size() - 1, NewNameColumn),
                           {Qt::ForegroundRole, Qt::FontRole, Qt::ToolTipRole});
    }
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : session_->size();
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FileTableModel::info_text(const FileItem& item)
{
    // A problem's message wins over "no change"; a changed item without a problem shows an empty
    // cell.
    if (item.problem != ItemProblem::None) {
        return item.error_message();
    }
    if (!item.has_change()) {
        return QStringLiteral("文件名无变化");
    }
    return {};
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    // Rows or columns past the end yield an empty variant before the session is asked for an item.
    if (!index.isValid() || index.row() >= session_->size() || index.column() >= ColumnCount) {
        return {};
    }
    // The row was checked against size() above, so the item can be dereferenced directly.
    const FileItem& item = *session_->shown_item(index.row());
    const int column = index.column();
    // A row named ahead of the pass under way shows its new name as it will stay.
    const bool stale = stale_ && !session_->named_ahead(index.row());

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case OriginalNameColumn:
            return item.original_name;
        case NewNameColumn:
            return item.new_name;
        case TypeColumn:
            return item.is_folder() ? QStringLiteral("文件夹") : QStringLiteral("文件");
        case StatusColumn:
            return status_label(item.status);
        case InfoColumn:
            return info_text(item);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (column == NewNameColumn && stale) {
            return QStringLiteral("正在预览…");
        }
        // Items from sub-folders look alike in the table; the name cells say where each one lies.
        if (column == OriginalNameColumn || column == NewNameColumn) {
            // absolutePath of the original path gives its folder: "/a/b/c.txt" shows "/a/b", with
            // native separators on Windows.
            return QStringLiteral("所在文件夹: %1")
                .arg(QDir::toNativeSeparators(QFileInfo(item.original_path).absolutePath()));
        }
        return {};
    case Qt::CheckStateRole:
        if (column == CheckColumn) {
            return item.selected ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::FontRole:
        if (column == NewNameColumn && stale) {
            // A default-constructed QFont with italics set.
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        // Outdated names in slate grey, still readable (4.7:1 on white) while the pass runs.
        if (column == NewNameColumn && stale) {
            return QColor(0x64, 0x74, 0x8B);
        }
        // Folder rows colour their original name.
        if (column == OriginalNameColumn && item.is_folder()) {
            return QColor(0x25, 0x63, 0xEB);
        }
        // Only Warning and Error colour the status and info columns; every other status keeps the
        // view's default.
        if (column == StatusColumn || column == InfoColumn) {
            if (item.status == ItemStatus::Warning) {
                return QColor(0xF5, 0x9E, 0x0B);
            }
            if (item.status == ItemStatus::Error) {
                return QColor(0xEF, 0x44, 0x44);
            }
        }
        return {};
    case Qt::BackgroundRole:
        // The background marks a changed name whether or not the name is stale.
        if (column == NewNameColumn && item.has_change()) {
            return QColor(0xDC, 0xFC, 0xE7);
        }
        return {};
    default:
        return {};
    }
}

bool FileTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= session_->size()) {
        return false;
    }
    // Any value other than Qt::Checked, including PartiallyChecked, unticks the row.
    if (index.column() == CheckColumn && role == Qt::CheckStateRole) {
        session_->set_selected(index.row(), value.toInt() == Qt::Checked);
        Q_EMIT cell_edited(index.row(), index.column());
        return true;
    }
    // Leaving the editor without typing commits the same text; that must not pin the name.
    if (index.column() == NewNameColumn && role == Qt::EditRole &&
        session_->set_new_name(index.row(), value.toString())) {
        Q_EMIT cell_edited(index.row(), index.column());
        return true;
    }
    // Other columns and roles are refused, so the view keeps the old value.
    return false;
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Every valid cell is enabled and selectable and never has children.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only column 0 can be ticked and only the new name can be edited; the other columns refuse
    // edits.
    if (index.column() == CheckColumn) {
        f |= Qt::ItemIsUserCheckable;
    } else if (index.column() == NewNameColumn) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header and any role other than display keep the base class's values.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case CheckColumn:
        // The tick column has a blank heading.
        return QString();
    case OriginalNameColumn:
        return QStringLiteral("原文件名");
    case NewNameColumn:
        return QStringLiteral("新文件名");
    case TypeColumn:
        return QStringLiteral("类型");
    case StatusColumn:
        return QStringLiteral("状态");
    case InfoColumn:
        return QStringLiteral("信息");
    default:
        return {};
    }
}
