/*
 * Builds the text and style of the duplicate-name label from a file list. Changed items that are
 * not folders are grouped by their lower-cased new name, in order of first occurrence. Groups of
 * two or more are counted, and the first three are named in the text.
 */
#include "ui/preview_report.h"

#include <QHash>
#include <QStringList>

#include <vector>

DuplicateReport check_duplicate_names(const FileItemList& items)
{
    // Groups keep the order in which their names first occur.
    QHash<QString, int> group_of;
    std::vector<std::pair<QString, int>> groups; // (grouping name, members)
    for (const FileItem& item : items) {
        if (item.is_folder() || !item.has_change()) {
            continue;
        }
        // Lower-casing makes "A.jpg" and "a.JPG" clash.
        const QString key = item.new_name.toLower();
        const auto found = group_of.constFind(key);
        if (found == group_of.cend()) {
            group_of.insert(key, static_cast<int>(groups.size()));
            groups.emplace_back(key, 1);
        } else {
            ++groups[static_cast<size_t>(*found)].second;
        }
    }

    DuplicateReport report;
    QStringList details;
    for (const auto& group : groups) {
        if (group.second < 2) {
            continue;
        }
        ++report.group_count;
        // Counts every member, not every extra one. Groups of 2 and 3 give duplicate_count 5 and
        // group_count 2.
        report.duplicate_count += group.second;
        // Only the first three clashing groups, in order of first occurrence, are named.
        if (details.size() < 3) {
            details.append(QStringLiteral("%1 (%2个文件)").arg(group.first, QString::number(group.second)));
        }
    }
    if (report.group_count == 0) {
        report.text = QStringLiteral("✓ 无重名，可正常重命名");
        report.style = QStringLiteral("color: #16A34A; font-size: 11px; padding: 5px;");
        return report;
    }
    report.text = QStringLiteral("⚠️ 警告：发现 %1 "
                                 "个文件重名！同一目录下不能有相同名称的文件，请修改命名规则避免覆盖。\n重名: %2")
                      .arg(QString::number(report.duplicate_count), details.join(QStringLiteral(", ")));
    // With more than three groups, the total number of groups is appended after the three named
    // ones.
    if (report.group_count > 3) {
        report.text += QStringLiteral(" 等共%1种...").arg(report.group_count);
    }
    report.style = QStringLiteral("color: #DC2626; font-size: 11px; padding: 8px; background-color: #FEF2F2; "
                                  "border: 1px solid #FECACA; border-radius: 4px;");
    return report;
}
