#include "core/platform_fs.h"

namespace platform_fs {

platform::NativeString to_native(QStringView path)
{
    platform::NativeString native(size_t(path.size()), L'\0');
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        native[size_t(i)] = c == u'/' ? L'\\' : wchar_t(c);
    }
    return native;
}

QString from_native(platform::NativeView path)
{
    QString text = QString::fromWCharArray(path.data(), int(path.size()));
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace platform_fs
