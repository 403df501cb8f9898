/*
 * Builds a dialog in which the user assembles an ordered list of folder paths. Two buttons open a
 * directory chooser through the Prompter: one appends the chosen folder, the other appends each
 * folder directly inside it. Both move the start of the next chooser beside the chosen folder.
 * append_path skips any path whose exact text is already listed. Entries can be reordered by
 * dragging and removed in a batch, and folder_paths returns them top to bottom. Messages go to the
 * caller's sink.
 */
#include "ui/folder_dialog.h"

#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

FolderDialog::FolderDialog(Prompter& prompter, const QString& start_dir, StatusSink show_status, QWidget* parent)
    : QDialog(parent), prompter_(prompter), start_dir_(start_dir), show_status_(std::move(show_status))
{
    setObjectName(QStringLiteral("folder_dialog"));
    setWindowTitle(QStringLiteral("选择文件夹"));
    setMinimumSize(600, 400);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* label = new QLabel(QStringLiteral("添加文件夹到列表（可多选）:"), this);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(label);

    folder_list = new QListWidget(this);
    folder_list->setObjectName(QStringLiteral("folder_list"));
    folder_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Dragging reorders entries inside the list, and that order is what folder_paths returns.
    folder_list->setDragDropMode(QAbstractItemView::InternalMove);
    folder_list->setDefaultDropAction(Qt::MoveAction);
    folder_list->setMinimumHeight(250);
    layout->addWidget(folder_list);

    auto* commands = new QHBoxLayout();
    btn_browse_add = new QPushButton(QStringLiteral("+ 浏览添加"), this);
    btn_browse_add->setObjectName(QStringLiteral("btn_browse_add"));
    btn_add_sub_folders = new QPushButton(QStringLiteral("+ 添加子文件夹"), this);
    btn_add_sub_folders->setObjectName(QStringLiteral("btn_add_sub_folders"));
    btn_remove_selected = new QPushButton(QStringLiteral("移除选中"), this);
    btn_remove_selected->setObjectName(QStringLiteral("btn_remove_selected"));
    commands->addWidget(btn_browse_add);
    commands->addWidget(btn_add_sub_folders);
    commands->addWidget(btn_remove_selected);
    commands->addStretch();
    layout->addLayout(commands);

    auto* answers = new QHBoxLayout();
    answers->addStretch();
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    // Unlike the other controls, its object name is not its member name; btn_ok is kept as its
    // accessible name instead.
    btn_ok->setObjectName(QStringLiteral("primaryButton"));
    btn_ok->setAccessibleName(QStringLiteral("btn_ok"));
    answers->addWidget(btn_cancel);
    answers->addWidget(btn_ok);
    layout->addLayout(answers);

    connect(btn_browse_add, &QPushButton::clicked, this, &FolderDialog::_browse_add_folders);
    connect(btn_add_sub_folders, &QPushButton::clicked, this, &FolderDialog::_add_sub_folders);
    connect(btn_remove_selected, &QPushButton::clicked, this, &FolderDialog::_remove_selected_from_folder_list);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
}

QStringList FolderDialog::folder_paths() const
{
    QStringList paths;
    for (int row = 0; row < folder_list->count(); ++row) {
        paths.append(folder_list->item(row)->text());
    }
    return paths;
}

bool FolderDialog::append_path(const QString& path)
{
    // The comparison is on exact, case-sensitive text without normalising the path, so "/a/b" and
    // "/a/b/" both get in.
    if (!folder_list->findItems(path, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        return false;
    }
    folder_list->addItem(path);
    return true;
}

void FolderDialog::_browse_add_folders()
{
    const QString path = prompter_.existing_directory(this, QStringLiteral("选择文件夹"), start_dir_);
    // An empty result changes nothing, not even the start directory.
    if (path.isEmpty()) {
        return;
    }
    // The next chooser opens in the parent of the chosen folder: choosing "/x/y" starts the next
    // one in "/x".
    start_dir_ = QFileInfo(path).absolutePath();
    // A duplicate is dropped silently, with no message.
    if (append_path(path)) {
        show_status_(QStringLiteral("已添加: %1").arg(QFileInfo(path).fileName()));
    }
}

void FolderDialog::_add_sub_folders()
{
    const QString path =
        prompter_.existing_directory(this, QStringLiteral("选择文件夹（将添加所有子文件夹）"), start_dir_);
    if (path.isEmpty()) {
        return;
    }
    // The start directory moves before the checks, so it moves even when the folder is then
    // rejected.
    start_dir_ = QFileInfo(path).absolutePath();
    const QDir dir(path);
    if (!dir.exists()) {
        show_status_(QStringLiteral("目录不存在: %1").arg(path));
        return;
    }
    if (!QFileInfo(path).isReadable()) {
        show_status_(QStringLiteral("无法访问该目录"));
        return;
    }
    // The listing's own order, hidden entries included; links to folders count as folders.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    int added = 0;
    for (const QString& name : names) {
        const QString child = dir.filePath(name);
        // Only direct children are added, with no recursion; files are skipped, and duplicates are
        // not counted.
        if (QFileInfo(child).isDir() && append_path(child)) {
            ++added;
        }
    }
    // added counts only new entries, so a folder whose sub-folders are all listed already reports
    // that none were found.
    show_status_(added > 0 ? QStringLiteral("已添加 %1 个子文件夹").arg(added) : QStringLiteral("没有找到子文件夹"));
}

void FolderDialog::_remove_selected_from_folder_list()
{
    // Deleting a QListWidgetItem takes it out of its list, so this removes every highlighted entry
    // at once.
    qDeleteAll(folder_list->selectedItems());
}
