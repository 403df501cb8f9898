#ifndef KESTRUNE_CORE_ENGINE_LOG_H
#define KESTRUNE_CORE_ENGINE_LOG_H

#include <QLoggingCategory>

// The rename engine's logger; its rule steps live in several source files.
Q_DECLARE_LOGGING_CATEGORY(lc_rename_engine)

#endif
