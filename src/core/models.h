#ifndef KESTRUNE_CORE_MODELS_H
#define KESTRUNE_CORE_MODELS_H

#include "core/item_path.h"
#include "core/item_status.h"
#include "core/item_time.h"
#include "core/rename_history.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <vector>

/// Splits a name at its last dot into base and extension (dot included). A name whose only dots
/// lead it (".profile", "..notes") has no extension.
struct NameSplit
{
    QString base;
    QString extension;
};
NameSplit split_extension(const QString& name);
/// Where split_extension splits `name`: the position of its extension's dot, or the name's length.
int extension_start(QStringView name);

/// The fields of a listed item that most items leave empty, kept apart so that a long list pays
/// one pointer for them.
struct FileItemDetails : QSharedData
{
    QString problem_detail;
    QString relative_path;
    QVariantMap exif_data;
};

/// One listed file or folder with its proposed new name and its status.
class FileItem
{
public:
    FileItem() = default;
    /// Builds an item and completes it: an empty new_name becomes the original name, and the
    /// times (and, for files, the size) are read from the file system when the path exists.
    FileItem(const ItemPath& original_path, const QString& original_name, const QString& new_name = {}, qint64 size = 0,
             const ItemTime& created_time = {}, const ItemTime& modified_time = {}, const ItemTime& accessed_time = {},
             bool selected = true, ItemStatus status = ItemStatus::Pending, bool is_dir = false,
             const QString& relative_path = {});

    /// Builds an item whose status information the caller has just read (the scanner), so that
    /// completion does not read it again. Absent times stay absent.
    static FileItem with_status(const ItemPath& original_path, const QString& original_name, bool is_dir, qint64 size,
                                const ItemTime& created_time, const ItemTime& modified_time,
                                const ItemTime& accessed_time, const QString& relative_path = {});

    // The fields are laid out by size, so that a list of a million items wastes no padding.
    ItemPath original_path;
    QString original_name;
    QString new_name;

private:
    QSharedDataPointer<FileItemDetails> details_; // null while every detail is empty

public:
    qint64 size = 0;
    ItemTime created_time;
    ItemTime modified_time;
    ItemTime accessed_time;
    ItemStatus status = ItemStatus::Pending;
    ItemProblem problem = ItemProblem::None;
    bool selected = true;
    bool is_dir = false;
    bool excel_mapped = false;
    /// The user typed the new name into the table: the rules leave it alone until the list is
    /// reloaded or a run succeeds on the item.
    bool name_edited = false;

private:
    /// relative_path() is the name, which it is for a scanned file: it takes no text of its own.
    bool relative_path_is_name_ = false;

public:
    /// The varying part of the problem's message (a reserved name, a system text).
    const QString& problem_detail() const { return details_ ? details_->problem_detail : empty_text(); }
    /// The item's path below the scanned folder; a scanned file's is its name.
    const QString& relative_path() const
    {
        return relative_path_is_name_ ? original_name : details_ ? details_->relative_path : empty_text();
    }
    void set_relative_path(const QString& path);
    /// What the EXIF rule read from the file; empty unless it read it.
    const QVariantMap& exif_data() const;
    void set_exif_data(QVariantMap data);

    /// The original name's extension in lower case, dot included; empty when it has none. A
    /// folder's name is split the same way.
    QString extension() const;
    bool has_extension() const { return extension_start(original_name) < original_name.size(); }
    /// The original name's extension is in lower case already, so extension() is its own tail.
    bool extension_is_lower() const;
    /// Appends extension() to `name`. An ASCII extension, nearly every one, is lowered as it is
    /// copied: a preview pass then makes no text of its own for it.
    void append_extension(QString& name) const;

    QString name_without_extension() const;
    QString new_name_without_extension() const;
    QString get_full_new_path() const;
    bool has_change() const { return original_name != new_name; }
    /// The message of the item's problem, as the table, the log and the outputs show it.
    QString error_message() const { return problem_text(problem, problem_detail()); }
    void set_status(ItemStatus new_status, ItemProblem new_problem = ItemProblem::None, const QString& detail = {})
    {
        status = new_status;
        problem = new_problem;
        // Read through constData: testing the pointer itself would copy details shared with another item.
        if (details_.constData() != nullptr || !detail.isEmpty()) {
            set_problem_detail(detail);
        }
    }
    bool is_folder() const { return is_dir; }
    /// The item's kind as the spreadsheet export writes it: "folder" or "file".
    QString file_type() const { return is_dir ? QStringLiteral("folder") : QStringLiteral("file"); }

private:
    void complete(bool read_status);
    void set_problem_detail(const QString& detail);
    /// Lets go of the details once they hold nothing.
    void drop_empty_details();
    static const QString& empty_text();
};
// Every member is a Qt implicitly shared value, a pointer to one or a plain value, so lists may move
// items bitwise.
Q_DECLARE_TYPEINFO(FileItem, Q_MOVABLE_TYPE);
#if defined(Q_OS_LINUX) && QT_POINTER_SIZE == 8
// A list of a million items pays each byte of an item a million times: a new field should take the
// room of one it replaces, or live among the details.
static_assert(sizeof(FileItem) == 80, "FileItem grew: a long list grows with it");
#endif

struct RenameRule
{
    bool enabled = false;
    QString rule_type;
};

struct ReplaceRule : RenameRule
{
    ReplaceRule() { rule_type = QStringLiteral("replace"); }
    QString find_text;
    QString replace_text;
    bool case_sensitive = true;
    bool whole_word = false;
    bool use_regex = false;
    QString replace_in_name = QStringLiteral("name_only");
};

struct PrefixSuffixRule : RenameRule
{
    PrefixSuffixRule() { rule_type = QStringLiteral("prefix_suffix"); }
    QString prefix;
    QString suffix;
    QString position = QStringLiteral("before_name");
};

struct DeleteRule : RenameRule
{
    DeleteRule() { rule_type = QStringLiteral("delete"); }
    QString delete_type = QStringLiteral("text");
    QString delete_text;
    int start_position = 0;
    int char_count = 0;
    bool keep_extension = true;
};

struct CaseRule : RenameRule
{
    CaseRule() { rule_type = QStringLiteral("case"); }
    QString case_type = QStringLiteral("upper");
};

struct NumberingRule : RenameRule
{
    NumberingRule() { rule_type = QStringLiteral("numbering"); }
    int start_number = 1;
    int step = 1;
    int padding = 3;
    QString position = QStringLiteral("before_name");
    QString separator = QStringLiteral("_");
    bool use_existing_order = true;
};

struct DateTimeRule : RenameRule
{
    DateTimeRule() { rule_type = QStringLiteral("datetime"); }
    QString time_source = QStringLiteral("modified");
    QString date_format = QStringLiteral("%Y%m%d");
    QString time_format = QStringLiteral("%H%M%S");
    QString position = QStringLiteral("before_name");
    QString separator = QStringLiteral("_");
    bool include_time = false;
};

struct CharCleanRule : RenameRule
{
    CharCleanRule() { rule_type = QStringLiteral("char_clean"); }
    bool remove_illegal = true;
    QString illegal_char_replacement = QStringLiteral("_");
    bool normalize_spaces = true;
    bool normalize_dashes = true;
};

struct SwapRule : RenameRule
{
    SwapRule() { rule_type = QStringLiteral("swap"); }
    QString separator = QStringLiteral("--");
    bool strict_mode = true;
};

struct ChineseNumberRule : RenameRule
{
    ChineseNumberRule() { rule_type = QStringLiteral("chinese_number"); }
    QString convert_mode = QStringLiteral("to_arabic");
};

struct NewNameRule : RenameRule
{
    NewNameRule() { rule_type = QStringLiteral("new_name"); }
    QString new_name_text;
    bool use_numbering = false;
    QString numbering_type = QStringLiteral("digital");
    int number_start = 1;
    int number_step = 1;
    int number_padding = 3;
    QString number_direction = QStringLiteral("asc");
    QString number_position = QStringLiteral("end");
    QString number_separator = QStringLiteral("_");
};

struct ExifRule : RenameRule
{
    ExifRule() { rule_type = QStringLiteral("exif"); }
    QStringList exif_fields;
    QString date_format = QStringLiteral("%Y%m%d");
    QString time_format = QStringLiteral("%H%M%S");
    QString separator = QStringLiteral("_");
    bool include_time = true;
    QStringList field_order = {QStringLiteral("date"), QStringLiteral("original")};
    bool include_date = true;
    bool include_time_field = true;
    bool include_camera = false;
    bool include_original = true;
    bool include_created = false;
    bool include_modified = false;
    bool include_custom = false;
    QString custom_name;
    QString date_source = QStringLiteral("exif");
    QStringList supported_extensions = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                        QStringLiteral(".tiff"), QStringLiteral(".tif")};
};

struct ExcelImportRule : RenameRule
{
    ExcelImportRule() { rule_type = QStringLiteral("excel_import"); }
    QString excel_path;
    int source_column = 0;
    int target_column = 1;
    bool header_row = true;
    QMap<QString, QString> mapping;
};

/// One record of each kind, in declaration order.
class RenameRules
{
public:
    ReplaceRule replace;
    PrefixSuffixRule prefix_suffix;
    DeleteRule delete_;
    CaseRule case_;
    NumberingRule numbering;
    DateTimeRule datetime;
    CharCleanRule char_clean;
    ChineseNumberRule chinese_number;
    ExifRule exif;
    ExcelImportRule excel_import;
    NewNameRule new_name;
    SwapRule swap;

    /// Member names of all twelve records, in the fixed pipeline order (ascending code points).
    static const QStringList& pipeline_order();

    /// The enabled members in pipeline order, as (member name, record) pairs.
    QList<QPair<QString, const RenameRule*>> get_enabled_rules() const;
    /// The record of a member name, or nullptr for an unknown name.
    const RenameRule* rule(const QString& member) const;
    RenameRule* rule(const QString& member);
    void reset();
};

#endif
