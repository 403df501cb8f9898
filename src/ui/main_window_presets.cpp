// The window's rule presets: saving and opening the rule tabs as kestrune-cli --rules files, the
// recent files and the rules of the last session.
#include "core/rule_preset.h"
#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/exif_rules_tab.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>

// save_last_rules() reports a failed write only to this category and shows no dialog.
Q_LOGGING_CATEGORY(lc_rule_presets, "src.ui.main_window")

namespace {

// At most this many preset paths are remembered, newest first.
const int kRecentCount = 5;

// Settings key of the recent preset list.
QString recent_key()
{
    return QStringLiteral("recent_rule_files");
}

// Settings key of the folder where preset choosers open.
QString directory_key()
{
    return QStringLiteral("last_rules_directory");
}

// A disabled record is replaced by a default one, so values it still stores cannot make two rule
// sets differ.
template <class Record> void reset_when_disabled(Record& record)
{
    if (!record.enabled) {
        record = Record();
    }
}

/// `rules` with every setting that cannot change a name put back to its default: the records that
/// are off, and the settings that the on ones ignore. Two rule sets rename alike exactly when
/// their effective sets are equal.
RenameRules effective(RenameRules rules)
{
    reset_when_disabled(rules.replace);
    reset_when_disabled(rules.prefix_suffix);
    reset_when_disabled(rules.delete_);
    reset_when_disabled(rules.case_);
    reset_when_disabled(rules.numbering);
    reset_when_disabled(rules.datetime);
    reset_when_disabled(rules.char_clean);
    reset_when_disabled(rules.chinese_number);
    reset_when_disabled(rules.exif);
    reset_when_disabled(rules.new_name);
    reset_when_disabled(rules.swap);

    // Start and count matter only for deleting by position, and the text matters only for deleting
    // by text. For example, type "text" with start_position 3 has its start put back to the
    // default.
    const DeleteRule defaults;
    if (rules.delete_.delete_type != QLatin1String("position")) {
        rules.delete_.start_position = defaults.start_position;
        rules.delete_.char_count = defaults.char_count;
    }
    if (rules.delete_.delete_type != QLatin1String("text")) {
        rules.delete_.delete_text = defaults.delete_text;
    }

    // A field's flag counts only while the field is in the order.
    ExifRule& exif = rules.exif;
    // Clears a field's include flag when its code is missing from field_order. For example,
    // include_camera true with no "camera" in the order becomes false.
    const auto used = [&exif](const char* code, bool& flag) {
        if (!exif.field_order.contains(QLatin1String(code))) {
            flag = false;
        }
    };
    used("date", exif.include_date);
    used("time", exif.include_time_field);
    used("camera", exif.include_camera);
    used("original", exif.include_original);
    used("created", exif.include_created);
    used("modified", exif.include_modified);
    used("custom", exif.include_custom);
    // The custom name matters only while the custom field is included.
    if (!exif.include_custom) {
        exif.custom_name.clear();
    }
    return rules;
}

} // namespace

// Lives in the per-user application data folder, which may not exist yet; save_last_rules()
// creates it.
QString MainWindow::last_rules_path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("last_rules.json"));
}

QStringList MainWindow::recent_rules_files() const
{
    return settings.value(recent_key()).toStringList();
}

// Opens the chooser in the last preset folder with a default file name.
void MainWindow::save_rules()
{
    const QString start = QDir(settings_directory(directory_key())).filePath(QStringLiteral("重命名规则.json"));
    QString path =
        prompter_->save_file_name(this, QStringLiteral("保存规则"), start, QStringLiteral("规则文件 (*.json)"));
    if (path.isEmpty()) {
        return;
    }
    // A name without a suffix gets ".json": "rules" becomes "rules.json", while "rules.txt" is
    // kept as given.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".json");
    }
    // Copies the tabs into the session first, so the file holds what is on screen.
    update_rules_from_ui();
    const RulePresetSaveResult result = rule_preset::save(session_->rules(), path);
    if (!result.success) {
        prompter_->warning(this, QStringLiteral("错误"), result.message);
        return;
    }
    // The folder and the recent list are updated only after a successful write.
    settings.setValue(directory_key(), QFileInfo(path).absolutePath());
    remember_rules_file(path);
    status_bar->showMessage(QStringLiteral("已保存规则: %1").arg(QFileInfo(path).fileName()));
}

void MainWindow::open_rules()
{
    const QString path =
        prompter_->open_file_name(this, QStringLiteral("打开规则"), settings_directory(directory_key()),
                                  QStringLiteral("规则文件 (*.json);;所有文件 (*)"));
    if (path.isEmpty()) {
        return;
    }
    // The folder is remembered even if opening the file then fails.
    settings.setValue(directory_key(), QFileInfo(path).absolutePath());
    open_rules_file(path);
}

bool MainWindow::open_rules_file(const QString& path)
{
    // The last-session file is never added to the recent list and gets its own status text.
    const bool last_session = path == last_rules_path();
    const RulePresetResult preset = rule_preset::load(path);
    if (!preset.success) {
        // A path that no longer exists is dropped from the recent list and the menu is rebuilt. A
        // file that exists but fails to load stays listed.
        if (!QFileInfo::exists(path)) {
            QStringList recent = recent_rules_files();
            recent.removeAll(path);
            settings.setValue(recent_key(), recent);
            update_recent_rules_menu();
        }
        prompter_->warning(this, QStringLiteral("错误"),
                           QStringLiteral("无法打开规则文件，规则未改变。\n\n%1").arg(preset.message));
        return false;
    }
    // A non-empty key means the tabs could not hold that setting; show_rules() has already put
    // them back.
    const QString key = show_rules(preset.rules);
    if (!key.isEmpty()) {
        prompter_->warning(
            this, QStringLiteral("错误"),
            QStringLiteral("无法打开规则文件，规则未改变。\n\n%1: 键 %2 的值无法在窗口中设置").arg(path, key));
        return false;
    }
    if (!last_session) {
        remember_rules_file(path);
    }
    status_bar->showMessage(last_session ? QStringLiteral("已打开上次的规则")
                                         : QStringLiteral("已打开规则: %1").arg(QFileInfo(path).fileName()));
    return true;
}

// Creates the data folder before writing. A failure goes to the log only.
void MainWindow::save_last_rules()
{
    update_rules_from_ui();
    const QString path = last_rules_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const RulePresetSaveResult result = rule_preset::save(session_->rules(), path);
    if (!result.success) {
        qCWarning(lc_rule_presets).noquote() << result.message;
    }
}

// The blockers last to the end of this scope. Callers that change the rules must send the single
// notification themselves, as show_rules() does with on_rule_changed().
void MainWindow::read_form(const RenameRules& rules)
{
    // One notification for the whole form afterwards, instead of one per control.
    const QSignalBlocker basic(basic_rules_tab);
    const QSignalBlocker advanced(advanced_rules_tab);
    const QSignalBlocker exif(exif_rules_tab);
    basic_rules_tab->read_rules(rules);
    advanced_rules_tab->read_rules(rules);
    exif_rules_tab->read_exif(rules.exif);
}

QString MainWindow::show_rules(const RenameRules& preset)
{
    // Syncs the session from the tabs first, so `before` is exactly what was on screen.
    update_rules_from_ui();
    const RenameRules before = session_->rules();
    read_form(preset);
    // What the tabs now hold must rename as the file would; otherwise the tabs go back.
    RenameRules shown = preset;
    // Starting from a copy of the preset keeps the fields that no control holds as the file gave
    // them.
    write_form(shown);
    // Compares only settings that can change a name. For example, a disabled delete record whose
    // char_count differs from what the tabs show is reset to the default on both sides and does
    // not count.
    const QString key = rule_preset::first_difference(effective(preset), effective(shown));
    if (!key.isEmpty()) {
        // Restores the tabs; the session still holds `before` from the sync above.
        read_form(before);
        return key;
    }
    // Settings that no control holds come from the file as they are.
    session_->set_rules(shown);
    on_rule_changed();
    return {};
}

// Moves `path` to the front without duplicating it and trims to kRecentCount. For example, [A,B,C]
// with B opened becomes [B,A,C].
void MainWindow::remember_rules_file(const QString& path)
{
    QStringList recent = recent_rules_files();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCount) {
        recent.removeLast();
    }
    settings.setValue(recent_key(), recent);
    update_recent_rules_menu();
}

// Rebuilds the menu from scratch. The last-session entry comes first, and only while its file
// exists. A separator appears only when there is something above the recent entries.
void MainWindow::update_recent_rules_menu()
{
    recent_rules_menu->clear();
    const QString last = last_rules_path();
    if (QFileInfo::exists(last)) {
        QAction* action = recent_rules_menu->addAction(QStringLiteral("上次的规则"));
        action->setObjectName(QStringLiteral("action_last_rules"));
        // The lambda captures the path by value, so the entry keeps opening the same file.
        connect(action, &QAction::triggered, this, [this, last] { open_rules_file(last); });
    }
    const QStringList recent = recent_rules_files();
    if (!recent.isEmpty() && !recent_rules_menu->isEmpty()) {
        recent_rules_menu->addSeparator();
    }
    const QFontMetrics metrics(recent_rules_menu->font());
    for (const QString& path : recent) {
        // Long paths are shortened in the middle to fit 480 pixels. The full path stays in the
        // action's data.
        const QString text = metrics.elidedText(QDir::toNativeSeparators(path), Qt::ElideMiddle, 480);
        QAction* action = recent_rules_menu->addAction(text);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { open_rules_file(path); });
    }
    // An empty menu gets a disabled placeholder so it still shows something.
    if (recent_rules_menu->isEmpty()) {
        recent_rules_menu->addAction(QStringLiteral("（无）"))->setEnabled(false);
    }
}
