#ifndef KESTRUNE_UTILS_EXCEL_LOG_H
#define KESTRUNE_UTILS_EXCEL_LOG_H

#include <QLoggingCategory>

// The spreadsheet manager's logger; its reading and writing live in separate source files.
Q_DECLARE_LOGGING_CATEGORY(lc_excel_manager)

#endif
