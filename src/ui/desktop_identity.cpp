#include "ui/desktop_identity.h"

#include <initializer_list>

// The resources live in a static library, so nothing registers them unless asked to. The macro
// declares the registering function in the enclosing namespace, which has to be the global one.
static void load_icon_resources()
{
    Q_INIT_RESOURCE(kestrune_icons);
}

namespace desktop_identity {

QString application_id()
{
    return QStringLiteral(KESTRUNE_APP_ID);
}

QIcon application_icon()
{
    load_icon_resources();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace desktop_identity
