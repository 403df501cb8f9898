#ifndef KESTRUNE_CORE_TEXT_ORDER_H
#define KESTRUNE_CORE_TEXT_ORDER_H

#include <QString>
#include <QStringView>

/// Compares two texts by Unicode code points (UTF-16 order differs for characters above U+FFFF).
int compare_code_points(const QString& a, const QString& b);
int compare_code_points(QStringView a, QStringView b);

/// Compares two texts by code points after Unicode case folding of each character.
int compare_case_folded(const QString& a, const QString& b);

#endif
