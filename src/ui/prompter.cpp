/*
 * Provides the default Prompter, which opens real modal Qt dialogs. Each virtual method wraps one
 * QMessageBox or QFileDialog static call, or runs a given dialog with exec(), and returns what it
 * returned. confirm() shows the box that the static build_confirm_box() makes, so that box can
 * also be built without showing it.
 */
#include "ui/prompter.h"

#include "ui/folder_dialog.h"
#include "ui/history_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

std::unique_ptr<QMessageBox> Prompter::build_confirm_box(QWidget* parent, const QString& title, const QString& message)
{
    // NoButton leaves only the two buttons added below.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, title, message, QMessageBox::NoButton, parent);
    box->addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("否"), QMessageBox::NoRole);
    // Making "否" both the default and the escape button means Enter and Escape alike answer no.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    return box;
}

bool Prompter::confirm(QWidget* parent, const QString& title, const QString& message)
{
    auto box = build_confirm_box(parent, title, message);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // clickedButton() is null when the box closes without a button, which gives false. The
    // const_cast is there because buttonRole() takes a non-const pointer.
    return clicked && box->buttonRole(const_cast<QAbstractButton*>(clicked)) == QMessageBox::YesRole;
}

void Prompter::information(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox::information(parent, title, message);
}

void Prompter::warning(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox::warning(parent, title, message);
}

void Prompter::critical(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox::critical(parent, title, message);
}

void Prompter::about(QWidget* parent, const QString& title, const QString& rich_text)
{
    QMessageBox::about(parent, title, rich_text);
}

QString Prompter::existing_directory(QWidget* parent, const QString& caption, const QString& start_dir)
{
    // Returns an empty string when the user cancels, which every caller checks.
    return QFileDialog::getExistingDirectory(parent, caption, start_dir);
}

QStringList Prompter::open_file_names(QWidget* parent, const QString& caption, const QString& start_dir,
                                      const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, start_dir, filter);
}

QString Prompter::open_file_name(QWidget* parent, const QString& caption, const QString& start_dir,
                                 const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start_dir, filter);
}

QString Prompter::save_file_name(QWidget* parent, const QString& caption, const QString& start_path,
                                 const QString& filter)
{
    // `start_path` may be a full file path, which proposes that name in the chooser.
    return QFileDialog::getSaveFileName(parent, caption, start_path, filter);
}

bool Prompter::run_folder_dialog(FolderDialog& dialog)
{
    // True only for Accepted; rejecting or closing gives false.
    return dialog.exec() == QDialog::Accepted;
}

void Prompter::run_history_dialog(HistoryDialog& dialog)
{
    // The dialog's result is ignored; it acts on its own while open.
    dialog.exec();
}
