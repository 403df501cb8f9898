/*
 * Finds Qt's Simplified Chinese catalogue in a list of folders and installs the first copy that
 * loads. Callers pass folders() to install(), so that the file choosers and standard buttons built
 * into Qt follow the program's language.
 */
#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace qt_translation {

QStringList folders()
{
    return {QLibraryInfo::location(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

QString install(QCoreApplication& app, const QStringList& folders)
{
    for (const QString& folder : folders) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            translator->setParent(&app);
            QCoreApplication::installTranslator(translator.release());
            return folder;
        }
    }
    return {};
}

} // namespace qt_translation
