/*
 * Finds the folder of an item path and compares paths, working on the kept folder and name texts
 * rather than a joined copy.
 */
#include "core/item_path.h"

#include <algorithm>

QStringView ItemPath::folder_before(int name_length) const
{
    const QString& path = folder_text();
    const int name_at = size() - name_length;
    int slash = -1;
    // With folder "a/b/" and a 5-character name, name_at is 4, so the slash at 3 is taken without
    // a scan and the result is "a/b".
    if (name_at > 0 && name_at <= path.size() && path.at(name_at - 1) == QLatin1Char('/')) {
        slash = name_at - 1;
    } else {
        slash = int(path.lastIndexOf(QLatin1Char('/')));
    }
    return QStringView(path).left(std::max(slash, 0));
}

bool ItemPath::equals(const QString& folder, const QString& name) const
{
    if (size() != folder.size() + name.size()) {
        return false;
    }
    if (folder_ == folder) {
        return name_ == name;
    }
    return text() == (folder.isEmpty() ? name : folder + name);
}
