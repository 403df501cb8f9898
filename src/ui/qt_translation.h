#ifndef KESTRUNE_UI_QT_TRANSLATION_H
#define KESTRUNE_UI_QT_TRANSLATION_H

#include <QStringList>

class QCoreApplication;

/// Qt's own texts (file choosers, standard buttons, the command-line help) in Simplified Chinese,
/// so that every dialog speaks the language of the window.
namespace qt_translation {

/// Where Qt's catalogue is looked for, in order: Qt's translations folder, then the folder
/// "translations" beside the program (where a Windows build ships it).
QStringList folders();

/// Installs the catalogue "qtbase_zh_CN" from the first of `folders` that holds it; returns that
/// folder, or an empty text when none does (Qt's texts then stay in English).
QString install(QCoreApplication& app, const QStringList& folders);

} // namespace qt_translation

#endif
