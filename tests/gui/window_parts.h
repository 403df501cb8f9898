#ifndef KESTRUNE_TESTS_WINDOW_PARTS_H
#define KESTRUNE_TESTS_WINDOW_PARTS_H

// Reaching the window's controls from tests by their object names.

#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/excel_import_tab.h"
#include "ui/exif_rules_tab.h"
#include "ui/file_panel.h"
#include "ui/file_table_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QtGlobal>

/// The child of `root` with the object name `name`; a button whose object name selects a style is
/// found by its accessible name instead. A missing part ends the test program, naming it.
template <typename Part> Part* part(const QObject* root, const char* name)
{
    const QString wanted = QLatin1String(name);
    if (Part* found = root->findChild<Part*>(wanted)) {
        return found;
    }
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->accessibleName() == wanted) {
            if (Part* found = qobject_cast<Part*>(widget)) {
                return found;
            }
        }
    }
    qFatal("The window has no part named %s", name);
    return nullptr;
}

#endif
