#include "core/platform_fs.h"

#include "core/native_name.h"

namespace platform_fs {

platform::NativeString to_native(QStringView path)
{
    platform::NativeString native;
    to_native(path, native);
    return native;
}

void to_native(QStringView path, platform::NativeString& out)
{
    out.resize(size_t(path.size()) * 3); // the most that a UTF-16 unit takes in UTF-8
    char* p = &out[0];
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xc0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *p++ = char(0xe0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3f));
            *p++ = char(0x80 | (u & 0x3f));
        } else {
            // Pairs, and the escaped bytes of names that are not UTF-8, are left to the full encoder.
            const QByteArray bytes = native_name::encode(path);
            out.assign(bytes.constData(), size_t(bytes.size()));
            return;
        }
    }
    out.resize(size_t(p - out.data()));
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
