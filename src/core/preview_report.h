#ifndef KESTRUNE_CORE_PREVIEW_REPORT_H
#define KESTRUNE_CORE_PREVIEW_REPORT_H

#include "core/rename_engine.h"

#include <QString>

/// What the duplicate check shows in its label.
struct DuplicateReport
{
    QString text;
    QString style;
    int duplicate_count = 0; // members of all groups of clashing new names
    int group_count = 0;
};

/// Groups the changed files by their new name, ignoring letter case, within each folder where they
/// land: their own folder in place, the target folder for copies (`copies`), where all items lie side
/// by side. Folders and unchanged items take no part.
/// With `outcomes`, the items are read as that pass over them would leave them.
DuplicateReport check_duplicate_names(const FileItemList& items, bool copies, const PassOutcomes* outcomes = nullptr);
/// The same from the grouping of the changed items that a preview pass made over `items` (see
/// RenameEngine::take_pass_name_groups), without grouping them again.
DuplicateReport check_duplicate_names(const FileItemList& items, const RenameEngine::ChangedNames& changed,
                                      const PassOutcomes* outcomes = nullptr);

#endif
