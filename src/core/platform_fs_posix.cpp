#include "core/platform_fs.h"

#include "core/native_name.h"

namespace platform_fs {

platform::NativeString to_native(QStringView path)
{
    const QByteArray bytes = native_name::encode(path);
    return platform::NativeString(bytes.constData(), size_t(bytes.size()));
}

QString from_native(platform::NativeView path)
{
    return native_name::decode(path.data(), qsizetype(path.size()));
}

QStringList program_arguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(native_name::decode(QByteArray(argv[i])));
    }
    return arguments;
}

} // namespace platform_fs
