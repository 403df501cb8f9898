#!/usr/bin/env bash
# Compiles every source file of src/core and src/utils for Windows with MinGW-w64, syntax only:
# against the Qt 5 headers of this machine (Q_OS_WIN then follows from the compiler's _WIN32) and
# the headers of Exiv2, minizip, zlib, FreeXL and libxlsxwriter. Nothing is linked; a Windows build
# of the program itself needs those libraries built for Windows (docs/windows.md).
#   scripts/windows_syntax_check.sh BUILD_DIR
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: $0 BUILD_DIR}"
jobs="$(nproc 2>/dev/null || echo 2)"
cxx=x86_64-w64-mingw32-g++-posix
qt=/usr/include/x86_64-linux-gnu/qt5

# Only the few library headers are offered, not /usr/include, whose C library headers are Linux's.
headers="$build/syntax-check/include"
layers="$build/syntax-check/layers"
# Made afresh each time (rm does not follow the links inside).
rm -rf "$build/syntax-check"
mkdir -p "$headers" "$layers"
for item in minizip xlsxwriter xlsxwriter.h freexl.h zlib.h zconf.h; do
    ln -sfn "/usr/include/$item" "$headers/$item"
done
# Exiv2's configuration header is Linux's: a Windows build of Exiv2 has no POSIX <regex.h>. The
# headers are copied, since they include it by a name relative to their own folder.
cp -r /usr/include/exiv2 "$headers/exiv2"
echo '#undef EXV_HAVE_REGEX_H' >>"$headers/exiv2/exv_conf.h"
for layer in platform core utils; do
    mkdir -p "$layers/$layer"
    ln -sfn "$root/src/$layer" "$layers/$layer/$layer"
done

flags=(-fsyntax-only -std=c++17 -Wall -Wextra -Werror -Wno-unknown-pragmas
       -DQT_NO_SIGNALS_SLOTS_KEYWORDS -DQT_STRICT_ITERATORS -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII
       -DQT_NO_FOREACH -DQT_CORE_LIB -DKESTRUNE_HAVE_FREEXL -DKESTRUNE_INSTALL_BINDIR=\"bin\"
       -I "$layers/platform" -I "$layers/core" -I "$layers/utils"
       -isystem "$qt" -isystem "$qt/QtCore" -isystem "$headers")

mapfile -t sources < <(cd "$root" && ls src/core/*.cpp src/utils/*.cpp | grep -v '_posix\.cpp$')
printf '%s\n' "${sources[@]}" | (cd "$root" && xargs -P "$jobs" -I{} "$cxx" "${flags[@]}" {})
echo "Windows syntax check: ${#sources[@]} source files of src/core and src/utils compile"
