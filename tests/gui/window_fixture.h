#ifndef KESTRUNE_TESTS_WINDOW_FIXTURE_H
#define KESTRUNE_TESTS_WINDOW_FIXTURE_H

#include "scripted_prompter.h"
#include "ui/basic_rules_tab.h"
#include "ui/main_window.h"
#include "window_parts.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/// A main window whose questions and choosers are answered by a ScriptedPrompter and whose settings
/// store lives in a temporary directory.
class WindowFixture
{
public:
    WindowFixture()
    {
        // Undo of a copy moves it to the trash: keep that away from the real per-user data.
        static QTemporaryDir data_home;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_home.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        window = std::make_unique<MainWindow>();
        auto scripted = std::make_unique<ScriptedPrompter>();
        prompter = scripted.get();
        window->set_prompter(std::move(scripted));
    }

    template <typename Widget> Widget* find(const char* name) const
    {
        return window->findChild<Widget*>(QLatin1String(name));
    }

    /// Creates a file (and its folders) below `root`; returns its path.
    static QString make_file(const QString& root, const QString& relative, const QByteArray& content = "x")
    {
        const QString path = QDir(root).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
        }
        return path;
    }

    static QString make_dir(const QString& root, const QString& relative)
    {
        const QString path = QDir(root).filePath(relative);
        QDir().mkpath(path);
        return path;
    }

    /// Lets events run until the window has nothing more to do: no preview scheduled or under way,
    /// no load, run or undo. False when that takes longer than ten seconds.
    bool settle() const
    {
        return QTest::qWaitFor([this] { return !window->work_pending(); }, 10000);
    }

    /// Adds files through the file chooser, as the user would, and waits for their preview.
    void add_files(const QStringList& paths)
    {
        prompter->files_answers.enqueue(paths);
        window->add_files();
        settle();
    }

    /// Adds folders through the folder dialog, as the user would.
    void add_folders(const QStringList& paths)
    {
        prompter->folder_dialog_scripts.enqueue([paths](FolderDialog& dialog) {
            for (const QString& path : paths) {
                dialog.append_path(path);
            }
            return true;
        });
        window->select_folder();
        settle();
    }

    /// Switches on the prefix rule with the given prefix and previews at once.
    void use_prefix(const QString& prefix)
    {
        part<BasicRulesTab>(&*window, "basic_rules_tab")->txt_prefix->setText(prefix);
        part<BasicRulesTab>(&*window, "basic_rules_tab")->chk_prefix_suffix->setChecked(true);
        window->update_preview();
        settle();
    }

    QString status_text() const { return part<QStatusBar>(&*window, "status_bar")->currentMessage(); }

    std::unique_ptr<MainWindow> window;
    ScriptedPrompter* prompter = nullptr;

private:
    QTemporaryDir config_;
};

#endif
