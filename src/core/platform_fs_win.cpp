#include "core/platform_fs.h"

#include <QCoreApplication>

namespace platform_fs {

platform::NativeString to_native(QStringView path)
{
    platform::NativeString native;
    to_native(path, native);
    return native;
}

void to_native(QStringView path, platform::NativeString& out)
{
    out.resize(size_t(path.size()));
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        out[size_t(i)] = c == u'/' ? L'\\' : wchar_t(c);
    }
}

QString from_native(platform::NativeView path)
{
    QString text = QString::fromWCharArray(path.data(), int(path.size()));
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QStringList program_arguments(int argc, char* argv[])
{
    // argv is in the ANSI code page there; Qt reads the UTF-16 command line instead.
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    return QCoreApplication::arguments();
}

} // namespace platform_fs
