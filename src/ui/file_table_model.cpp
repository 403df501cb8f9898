#include "ui/file_table_model.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

FileTableModel::FileTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileTableModel::set_items(FileItemList items)
{
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

const FileItem* FileTableModel::get_item(int row) const
{
    if (row < 0 || row >= items_.size()) {
        return nullptr;
    }
    return &items_.at(row);
}

void FileTableModel::update_item(int row, const FileItem& item)
{
    if (row < 0 || row >= items_.size()) {
        return;
    }
    items_[row] = item;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

FileItemList FileTableModel::get_selected_items() const
{
    FileItemList selected;
    for (const FileItem& item : items_) {
        if (item.selected) {
            selected.append(item);
        }
    }
    return selected;
}

bool FileTableModel::all_selected() const
{
    return std::all_of(items_.cbegin(), items_.cend(), [](const FileItem& item) { return item.selected; });
}

QSet<QString> FileTableModel::original_paths() const
{
    QSet<QString> paths;
    paths.reserve(items_.size());
    for (const FileItem& item : items_) {
        paths.insert(item.original_path);
    }
    return paths;
}

void FileTableModel::append_items(const FileItemList& items)
{
    if (items.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), items_.size(), items_.size() + items.size() - 1);
    items_.append(items);
    endInsertRows();
}

int FileTableModel::remove_rows(const QList<int>& rows)
{
    QList<int> sorted;
    for (const int row : rows) {
        if (row >= 0 && row < items_.size()) {
            sorted.append(row);
        }
    }
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty()) {
        return 0;
    }

    // Contiguous runs, highest first, so that earlier removals do not shift later rows.
    QList<QPair<int, int>> runs; // (first row, count)
    for (const int row : sorted) {
        if (!runs.isEmpty() && runs.last().first == row + 1) {
            runs.last().first = row;
            ++runs.last().second;
        } else {
            runs.append({row, 1});
        }
    }
    // Many scattered runs would each shift the whole tail: rebuild the list once instead.
    if (runs.size() > 64) {
        QVector<bool> drop(items_.size(), false);
        for (const int row : sorted) {
            drop[row] = true;
        }
        FileItemList kept;
        kept.reserve(items_.size() - sorted.size());
        for (int row = 0; row < items_.size(); ++row) {
            if (!drop.at(row)) {
                kept.append(std::move(items_[row]));
            }
        }
        set_items(std::move(kept));
        return sorted.size();
    }
    for (const auto& run : runs) {
        beginRemoveRows(QModelIndex(), run.first, run.first + run.second - 1);
        items_.remove(run.first, run.second);
        endRemoveRows();
    }
    return sorted.size();
}

void FileTableModel::clear_items()
{
    beginResetModel();
    items_.clear();
    endResetModel();
}

void FileTableModel::set_all_selected(bool selected)
{
    for (FileItem& item : items_) {
        item.selected = selected;
    }
    if (!items_.isEmpty()) {
        Q_EMIT dataChanged(index(0, CheckColumn), index(items_.size() - 1, CheckColumn), {Qt::CheckStateRole});
    }
}

void FileTableModel::toggle_selected(const QList<int>& rows)
{
    QList<int> valid;
    for (const int row : rows) {
        if (row >= 0 && row < items_.size()) {
            valid.append(row);
        }
    }
    if (valid.isEmpty()) {
        return;
    }
    const bool tick = std::any_of(valid.cbegin(), valid.cend(), [this](int row) { return !items_.at(row).selected; });
    for (const int row : valid) {
        items_[row].selected = tick;
    }
    const auto [low, high] = std::minmax_element(valid.cbegin(), valid.cend());
    Q_EMIT dataChanged(index(*low, CheckColumn), index(*high, CheckColumn), {Qt::CheckStateRole});
    Q_EMIT cell_edited(*low, CheckColumn);
}

void FileTableModel::refresh()
{
    // One notification for the whole table: the view repaints only the rows it shows.
    if (!items_.isEmpty()) {
        Q_EMIT dataChanged(index(0, 0), index(items_.size() - 1, ColumnCount - 1));
    }
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : items_.size();
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FileTableModel::info_text(const FileItem& item)
{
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
    if (!index.isValid() || index.row() >= items_.size() || index.column() >= ColumnCount) {
        return {};
    }
    const FileItem& item = items_.at(index.row());
    const int column = index.column();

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
        // Items from sub-folders look alike in the table; the name cells say where each one lies.
        if (column == OriginalNameColumn || column == NewNameColumn) {
            return QStringLiteral("所在文件夹: %1")
                .arg(QDir::toNativeSeparators(QFileInfo(item.original_path).absolutePath()));
        }
        return {};
    case Qt::CheckStateRole:
        if (column == CheckColumn) {
            return item.selected ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::ForegroundRole:
        if (column == OriginalNameColumn && item.is_folder()) {
            return QColor(0x25, 0x63, 0xEB);
        }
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
    if (!index.isValid() || index.row() >= items_.size()) {
        return false;
    }
    FileItem& item = items_[index.row()];
    if (index.column() == CheckColumn && role == Qt::CheckStateRole) {
        item.selected = value.toInt() == Qt::Checked;
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        Q_EMIT cell_edited(index.row(), index.column());
        return true;
    }
    if (index.column() == NewNameColumn && role == Qt::EditRole) {
        const QString text = value.toString();
        // Leaving the editor without typing commits the same text; that must not pin the name.
        if (text == item.new_name) {
            return false;
        }
        item.new_name = text;
        item.name_edited = true;
        Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
        Q_EMIT cell_edited(index.row(), index.column());
        return true;
    }
    return false;
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == CheckColumn) {
        f |= Qt::ItemIsUserCheckable;
    } else if (index.column() == NewNameColumn) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case CheckColumn:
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
