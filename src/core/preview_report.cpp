#include "core/preview_report.h"

#include <QStringList>

#include <vector>

DuplicateReport check_duplicate_names(const FileItemList& items, bool copies)
{
    std::vector<int> files;
    for (int i = 0; i < items.size(); ++i) {
        if (!items[i].is_folder() && items[i].has_change()) {
            files.push_back(i);
        }
    }
    // Groups keep the order in which their names first occur.
    const BatchPlan::NameGroups groups = BatchPlan::group_new_names(items.constData(), files, copies);

    DuplicateReport report;
    QStringList details;
    for (size_t g = 0; g < groups.sizes.size(); ++g) {
        const int members = groups.sizes[g];
        if (members < 2) {
            continue;
        }
        ++report.group_count;
        report.duplicate_count += members;
        if (details.size() < 3) {
            details.append(QStringLiteral("%1 (%2个文件)")
                               .arg(items.at(groups.first_item[g]).new_name.toLower(), QString::number(members)));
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
    if (report.group_count > 3) {
        report.text += QStringLiteral(" 等共%1种...").arg(report.group_count);
    }
    report.style = QStringLiteral("color: #DC2626; font-size: 11px; padding: 8px; background-color: #FEF2F2; "
                                  "border: 1px solid #FECACA; border-radius: 4px;");
    return report;
}
