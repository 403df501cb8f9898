#ifndef KESTRUNE_UI_STYLE_SHEET_H
#define KESTRUNE_UI_STYLE_SHEET_H

#include <QString>

/// The one style sheet of the main window, inherited by all its widgets.
QString main_style_sheet();

#endif
