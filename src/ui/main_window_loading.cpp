// The window's loading commands: a directory scanned on its own thread into the list.
#include "ui/main_window.h"

#include "core/list_items.h"
#include "ui/directory_load.h"
#include "ui/file_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

// Does nothing while busy_ counts a run or undo. A cancelled chooser leaves the current directory
// and the list untouched.
void MainWindow::load_folder()
{
    if (busy_ > 0) {
        return;
    }
    const QString path = prompter_->existing_directory(this, QStringLiteral("加载文件夹"),
                                                       settings_directory(QStringLiteral("last_directory")));
    if (path.isEmpty()) {
        return;
    }
    // The next folder chooser opens beside this folder, where its siblings are.
    settings.setValue(QStringLiteral("last_directory"), QFileInfo(path).absolutePath());
    // load_files() reads current_directory, so it must be set before the call.
    current_directory = path;
    load_files();
}

// Has no effect without a current directory or while busy_ is above zero. In either case the old
// list, status and progress controls stay as they were.
void MainWindow::load_files()
{
    if (current_directory.isEmpty() || busy_ > 0) {
        return;
    }
    // open_paths() sets the note only after this call returns. Clearing it here keeps a note from
    // an earlier load out of this load's final message.
    load_note_.clear();
    // The list empties now and fills batch by batch; no pass runs over a list that is still growing.
    preview_timer->stop();
    status_bar->showMessage(QStringLiteral("正在加载文件..."));
    // Resets the counter label to 0 before the first batch arrives.
    on_load_progress(0);
    load_progress_label->show();
    btn_cancel_load->show();
    load_cancel_shortcut->setEnabled(true);
    // The filter comes from the combo's item data, not its visible text.
    const QString filter = file_panel->file_filter_combo->currentData().toString();
    directory_load_->start(current_directory, chk_include_subdirs->isChecked(), filter);
    // Called after start(), so the enabled state reflects a load that is under way.
    update_enabled();
}

void MainWindow::cancel_load()
{
    directory_load_->cancel();
}

void MainWindow::on_load_progress(qint64 listed)
{
    load_progress_label->setText(QStringLiteral("已扫描 %1 个").arg(listed));
}

// `completed` is false for a cancelled load. The table, preview, count and run button are
// refreshed in either case from whatever the session now holds. Only a completed load reports its
// count, followed by any note.
void MainWindow::on_load_finished(bool completed)
{
    load_progress_label->hide();
    btn_cancel_load->hide();
    load_cancel_shortcut->setEnabled(false);
    update_enabled();
    const int count = session_->size();
    update_file_table();
    update_preview();
    file_panel->set_file_count(count);
    // Running is offered only when the list holds at least one item.
    btn_execute->setEnabled(count > 0);
    if (!completed) {
        status_bar->showMessage(QStringLiteral("已取消加载，保留原列表"));
        return;
    }
    status_bar->showMessage(QStringLiteral("已加载 %1 个文件/文件夹").arg(count) + load_note_);
}

void MainWindow::refresh_files()
{
    load_files();
}

void MainWindow::filter_files()
{
    // Reloads only a directory already chosen. With added files and no folder, a filter change
    // does nothing here.
    if (!current_directory.isEmpty()) {
        load_files();
    }
}

// Resolves each path to a cleaned absolute form and counts the ones that do not exist. For
// example, one existing folder plus one missing path loads that folder and ends with "，已跳过 1
// 个不存在的路径". Two existing folders are both added as items instead.
void MainWindow::open_paths(const QStringList& paths)
{
    QStringList existing;
    int missing = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.exists()) {
            existing.append(QDir::cleanPath(info.absoluteFilePath()));
        } else {
            ++missing;
        }
    }
    const QString skipped = QStringLiteral("已跳过 %1 个不存在的路径").arg(missing);
    if (existing.size() == 1 && QFileInfo(existing.first()).isDir()) {
        current_directory = existing.first();
        load_files();
        if (missing > 0) {
            // Set after load_files(), because load_files() clears the note.
            load_note_ = QStringLiteral("，") + skipped;
        }
        return;
    }

    const int added = session_->add_paths(existing, list_items::path_item);
    // The list is refreshed only when add_paths() reports at least one new item. With nothing
    // added and nothing missing, no message is shown.
    if (added > 0) {
        list_changed();
        file_panel->set_count_text(QStringLiteral("共 %1 个文件/文件夹").arg(session_->size()));
        const QString message = QStringLiteral("已添加 %1 个文件/文件夹").arg(added);
        status_bar->showMessage(missing > 0 ? message + QStringLiteral("，") + skipped : message);
    } else if (missing > 0) {
        status_bar->showMessage(skipped);
    }
}
