/*
 * Supplies the main window's Qt style sheet as one literal. It sets a light palette and gives
 * focus rings to buttons, tabs, fields, check boxes and table cells. Line edits whose dynamic
 * property invalid is "true" get a red border, and object-name selectors fill the buttons named
 * primaryButton and executeButton.
 */
#include "ui/style_sheet.h"

// Each focus rule pairs a thicker border with padding one pixel smaller on each side. Plain
// buttons go from a 1px border with 6px/15px padding to 2px with 5px/14px. The coloured buttons
// have no border, so their focus padding drops by two, to 4px/13px. Fields go from 1px and 6px to
// 2px and 5px, and the invalid rule reuses those focus sizes. A table cell's editor gets its own
// small padding so that it fits inside the cell. Qt evaluates property selectors when a widget is
// polished, so a change of invalid shows only after the widget's style is polished again.
QString main_style_sheet()
{
    // Keyboard focus shows as a 2px #2563EB ring (a dark one on the coloured buttons); the padding
    // shrinks by the ring's extra width so that nothing moves when the focus arrives. Text on the
    // highlighted and checked states keeps at least 4.5:1 against its background.
    return QStringLiteral(R"(
QMainWindow { background-color: #F8FAFC; }
QGroupBox { font-weight: bold; border: 1px solid #E2E8F0; border-radius: 5px; margin-top: 10px; padding-top: 10px; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }
QPushButton { padding: 6px 15px; border-radius: 4px; border: 1px solid #E2E8F0; background-color: #FFFFFF; }
QPushButton:hover { background-color: #F1F5F9; }
QPushButton:pressed { background-color: #E2E8F0; }
QPushButton:checked { background-color: #DBEAFE; border: 1px solid #2563EB; color: #1D4ED8; }
QPushButton:focus { border: 2px solid #2563EB; padding: 5px 14px; }
QPushButton#primaryButton { background-color: #2563EB; color: white; border: none; }
QPushButton#primaryButton:hover { background-color: #1D4ED8; }
QPushButton#executeButton { background-color: #10B981; color: white; border: none; font-weight: bold; }
QPushButton#executeButton:hover { background-color: #059669; }
QPushButton#primaryButton:focus, QPushButton#executeButton:focus { border: 2px solid #0F172A; padding: 4px 13px; }
QPushButton:disabled { background-color: #E2E8F0; color: #94A3B8; }
/* The id selectors of the coloured buttons outrank :disabled, so those buttons are greyed out here. */
QPushButton#primaryButton:disabled, QPushButton#executeButton:disabled { background-color: #E2E8F0; color: #94A3B8; }
QTableView { border: 1px solid #E2E8F0; gridline-color: #E2E8F0; outline: 0; }
QTableView:focus { border: 1px solid #2563EB; }
QTableView::item { padding: 5px; }
QTableView::item:selected { background-color: #DBEAFE; color: #0F172A; }
QTableView::item:focus { border: 2px solid #2563EB; padding: 3px; }
QHeaderView::section { background-color: #F1F5F9; padding: 8px; border: none; border-right: 1px solid #E2E8F0; border-bottom: 1px solid #E2E8F0; font-weight: bold; }
QTabWidget::pane { border: 1px solid #E2E8F0; border-radius: 5px; background-color: #FFFFFF; }
QTabBar::tab { padding: 8px 20px; background-color: #F1F5F9; border: 1px solid #E2E8F0; border-bottom: none; border-top-left-radius: 5px; border-top-right-radius: 5px; }
QTabBar::tab:selected { background-color: #FFFFFF; }
QTabBar::tab:focus { border: 2px solid #2563EB; border-bottom: none; padding: 7px 19px 8px 19px; }
QLineEdit, QSpinBox, QComboBox { padding: 6px; border: 1px solid #E2E8F0; border-radius: 4px; background-color: #FFFFFF; }
/* A plain list drops down below the box, its highlighted entry dark on #DBEAFE (14.6:1). */
QComboBox { combobox-popup: 0; }
QLineEdit:focus, QSpinBox:focus, QComboBox:focus { border: 2px solid #2563EB; padding: 5px; }
QLineEdit[invalid="true"] { border: 2px solid #DC2626; padding: 5px; }
QTableView QLineEdit, QTableView QLineEdit:focus { padding: 0 3px; }
QComboBox QAbstractItemView { background-color: #FFFFFF; color: #0F172A; selection-background-color: #DBEAFE; selection-color: #0F172A; outline: 0; }
QCheckBox { spacing: 5px; border: 2px solid transparent; border-radius: 4px; padding: 1px; }
QCheckBox:focus { border-color: #2563EB; }
QCheckBox::indicator { width: 18px; height: 18px; }
QStatusBar { background-color: #F1F5F9; border-top: 1px solid #E2E8F0; }
QToolBar { background-color: #FFFFFF; border-bottom: 1px solid #E2E8F0; spacing: 5px; padding: 5px; }
)");
}
