#include "core/preview_report.h"

#include <QStringList>

#include <vector>

namespace {

/// The report of groups of equal new names, given in order of their first member, each with its
/// number of members and the item whose name it shows.
DuplicateReport describe_groups(BatchPlan::NamedItems items, const std::vector<int>& sizes,
                                const std::vector<int>& first_item)
{
    DuplicateReport report;
    QStringList details;
    for (size_t g = 0; g < sizes.size(); ++g) {
        const int members = sizes[g];
        if (members < 2) {
            continue;
        }
        ++report.group_count;
        report.duplicate_count += members;
        if (details.size() < 3) {
            details.append(
                QStringLiteral("%1 (%2个文件)").arg(items.new_name(first_item[g]).toLower(), QString::number(members)));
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

} // namespace

namespace {

BatchPlan::NamedItems named(const FileItemList& items, const PassOutcomes* outcomes)
{
    return outcomes ? BatchPlan::NamedItems(items.constData(), outcomes->new_names())
                    : BatchPlan::NamedItems(items.constData());
}

} // namespace

DuplicateReport check_duplicate_names(const FileItemList& items, bool copies, const PassOutcomes* outcomes)
{
    const BatchPlan::NamedItems names = named(items, outcomes);
    std::vector<int> files;
    for (int i = 0; i < items.size(); ++i) {
        if (!items[i].is_folder() && names.new_name(i) != items[i].original_name) {
            files.push_back(i);
        }
    }
    // Groups keep the order in which their names first occur; a name no other file shares is left
    // out of them, as the report shows none of those.
    const BatchPlan::SharedNames shared = BatchPlan::group_shared_new_names(names, files, copies);
    return describe_groups(names, shared.groups.sizes, shared.groups.first_item);
}

DuplicateReport check_duplicate_names(const FileItemList& items, const RenameEngine::ChangedNames& changed,
                                      const PassOutcomes* outcomes)
{
    // The files among the changed items that share a name, counted by group; groups in order of
    // their first file.
    const size_t group_count = changed.groups.sizes.size();
    std::vector<int> order(group_count, -1); // a group's place among the groups that hold files
    std::vector<int> sizes;
    std::vector<int> first_item;
    for (size_t k = 0; k < changed.items.size(); ++k) {
        const int index = changed.items[k];
        if (items.at(index).is_folder()) {
            continue;
        }
        int& place = order[size_t(changed.groups.group_of[k])];
        if (place < 0) {
            place = int(sizes.size());
            sizes.push_back(0);
            first_item.push_back(index);
        }
        ++sizes[size_t(place)];
    }
    return describe_groups(named(items, outcomes), sizes, first_item);
}
