/*
 * Turns an item's status and problem into the texts the program writes and shows: a fixed English
 * key for outputs, a Chinese label for the file table, and one Chinese message per problem. Each
 * function is a plain switch with no state.
 */
#include "core/item_status.h"

QString status_key(ItemStatus status)
{
    switch (status) {
    case ItemStatus::Pending:
        return QStringLiteral("pending");
    case ItemStatus::Warning:
        return QStringLiteral("warning");
    case ItemStatus::Error:
        return QStringLiteral("error");
    case ItemStatus::Success:
        return QStringLiteral("success");
    }
    // Reached only by a value outside the named enumerators, as from a cast; such a value is
    // written as pending.
    return QStringLiteral("pending");
}

QString status_label(ItemStatus status)
{
    switch (status) {
    case ItemStatus::Pending:
        return QStringLiteral("待处理");
    case ItemStatus::Warning:
        return QStringLiteral("警告");
    case ItemStatus::Error:
        return QStringLiteral("错误");
    case ItemStatus::Success:
        return QStringLiteral("成功");
    }
    // A value outside the named enumerators is labelled as pending, matching status_key.
    return QStringLiteral("待处理");
}

QString problem_text(ItemProblem problem, const QString& detail)
{
    switch (problem) {
    case ItemProblem::None:
        // No problem gives an empty message, so callers can show the text as it is.
        return {};
    case ItemProblem::EmptyName:
        return QStringLiteral("文件名不能为空");
    case ItemProblem::NoExtension:
        return QStringLiteral("原文件无扩展名");
    case ItemProblem::IllegalCharacter:
        return QStringLiteral("包含非法字符");
    case ItemProblem::PathSeparator:
        return QStringLiteral("文件名不能包含路径分隔符");
    case ItemProblem::DotsOnly:
        return QStringLiteral("文件名无效");
    case ItemProblem::ReservedName:
        // Here the detail is the reserved name part, put in through %1.
        return QStringLiteral("'%1' 是Windows保留名称").arg(detail);
    case ItemProblem::TargetExists:
        return QStringLiteral("目标文件名已存在");
    case ItemProblem::MappedNameEmpty:
        return QStringLiteral("新文件名为空");
    case ItemProblem::MappedTargetExists:
        return QStringLiteral("目标文件已存在");
    case ItemProblem::Skipped:
        return QStringLiteral("目标文件已存在，跳过");
    case ItemProblem::Unrecorded:
        return QStringLiteral("无法写入撤销记录");
    case ItemProblem::RenameDenied:
        // The detail is appended with no separator added, so it must bring its own spacing or
        // punctuation.
        return QStringLiteral("文件被占用，无法重命名") + detail;
    case ItemProblem::CopyDenied:
        return QStringLiteral("文件被占用，无法复制") + detail;
    case ItemProblem::SystemFailure:
        // The system's own text is the whole message; an empty detail gives an empty message.
        return detail;
    case ItemProblem::DuplicateNewName:
        return QStringLiteral("与其他项目的新文件名重复");
    case ItemProblem::NameTooLong:
        return QStringLiteral("文件名过长");
    case ItemProblem::PathTooLong:
        return QStringLiteral("路径过长");
    case ItemProblem::InvalidEncoding:
        return QStringLiteral("文件名编码无效");
    }
    // A value outside the named enumerators shows its detail alone.
    return detail;
}
