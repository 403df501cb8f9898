#ifndef KESTRUNE_CORE_ITEM_STATUS_H
#define KESTRUNE_CORE_ITEM_STATUS_H

#include <QString>

/// Where an item stands after the last preview or run. Decisions read this, never a text.
enum class ItemStatus : quint8
{
    Pending, // the new name can be used
    Warning, // usable with a remark, or skipped by a run
    Error,   // not usable; a run leaves the item out
    Success, // the last run carried out its rename or copy
};

/// Why an item has its status. The message each problem shows is in one table (problem_text).
enum class ItemProblem : quint8
{
    None,
    EmptyName,          // the new name is empty or white space only
    NoExtension,        // a file without extension (a remark)
    IllegalCharacter,   // the new name holds a character Windows refuses
    PathSeparator,      // the new name holds / or \ .
    DotsOnly,           // the new name is made of dots only
    ReservedName,       // a Windows device name; the detail is the name part
    TargetExists,       // another entry holds the new name
    MappedNameEmpty,    // a spreadsheet cell gave an empty name
    MappedTargetExists, // a spreadsheet name meets another entry
    Skipped,            // the run left the item alone: its target was taken
    Unrecorded,         // the run stopped before the item: the undo journal could not be written
    RenameDenied,       // the system refused access to rename; the detail is a remark
    CopyDenied,         // the same while copying
    SystemFailure,      // any other failure of the system; the detail is its text
    DuplicateNewName,   // another item gets an equal new name in the same folder
    NameTooLong,        // the new name is longer than the file system allows
    PathTooLong,        // the new path is longer than the platform allows
    InvalidEncoding,    // the listed name is not valid UTF-8: no call could reach that entry safely
};

/// The status as the outputs write it: "pending", "warning", "error" or "success".
QString status_key(ItemStatus status);
/// The status as the file table shows it.
QString status_label(ItemStatus status);
/// The message of a problem, with `detail` filled in where the problem has one.
QString problem_text(ItemProblem problem, const QString& detail = {});

#endif
