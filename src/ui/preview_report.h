#ifndef KESTRUNE_UI_PREVIEW_REPORT_H
#define KESTRUNE_UI_PREVIEW_REPORT_H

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

/// Groups the changed files by their new name, ignoring letter case, over the whole list (a copy
/// run puts all items side by side). Folders and unchanged items take no part.
DuplicateReport check_duplicate_names(const FileItemList& items);

#endif
