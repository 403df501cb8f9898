#ifndef KESTRUNE_TESTS_STATUS_KEYS_H
#define KESTRUNE_TESTS_STATUS_KEYS_H

#include "core/item_status.h"

#include <QString>

/// The status whose output key is `key` ("pending", "warning", "error", "success"), for tables
/// that list statuses as the outputs write them.
inline ItemStatus status_of(const QString& key)
{
    for (const ItemStatus status : {ItemStatus::Pending, ItemStatus::Warning, ItemStatus::Error, ItemStatus::Success}) {
        if (status_key(status) == key) {
            return status;
        }
    }
    qFatal("unknown status key %s", qPrintable(key));
    return ItemStatus::Pending;
}

#endif
