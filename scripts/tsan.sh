#!/usr/bin/env bash
# Runs the tests with ThreadSanitizer against a Qt built with it.
#
# Debian's Qt is not instrumented: ThreadSanitizer cannot see the reference counts and locks inside
# it, and reports as races the hand-overs of strings and events that Qt makes safe. So this builds
# qtbase (QtCore, QtGui, QtWidgets, QtTest and the offscreen platform) from Debian's source of the
# installed version with -sanitize thread into build/tsan-qt, then Kestrune and its tests against it
# into build/tsan, and runs the tests. A Qt build takes about an hour of two cores; it is made once
# (KESTRUNE_TSAN_QT names another place for it).
#   scripts/tsan.sh [ctest arguments...]     e.g. scripts/tsan.sh -R 'live_preview|run_commands'
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${KESTRUNE_TSAN_QT:-$root/build/tsan-qt}"
qt="$work/qt"
jobs="$(nproc 2>/dev/null || echo 2)"
# The Qt build is long and other work shares the machine: it runs at low priority.
nice=(nice -n 19)

if [ ! -f "$qt/stamp" ]; then
    src="$(bash "$root/scripts/windows_sysroot.sh" --source qtbase5-dev)"
    mkdir -p "$work/build"
    cd "$work/build"
    if [ ! -f Makefile ]; then
        "${nice[@]}" "$src/configure" -prefix "$qt" -opensource -confirm-license -release -force-debug-info \
            -sanitize thread -nomake examples -nomake tests -qpa offscreen \
            -no-opengl -no-dbus -no-icu -no-openssl -no-glib -no-xcb -no-gtk -no-cups \
            -no-libudev -no-evdev -no-libinput -no-mtdev -no-tslib \
            -no-sql-odbc -no-sql-sqlite -no-sql-mysql -no-sql-psql \
            -qt-pcre -qt-harfbuzz -system-zlib -system-freetype -fontconfig
    fi
    "${nice[@]}" make sub-src-qmake_all
    "${nice[@]}" make -j"$jobs" -C src sub-corelib sub-gui sub-widgets sub-testlib sub-platformsupport
    # The offscreen platform and the image formats the tests write (JPEG for the EXIF fixtures).
    for part in plugins/platforms/offscreen plugins/imageformats/jpeg; do
        "${nice[@]}" make -j"$jobs" -C "src/$part"
    done
    make sub-qmake-qmake-aux-pro-install_subtargets install_mkspecs
    for part in tools/bootstrap tools/moc tools/rcc tools/uic corelib gui widgets testlib platformheaders \
                platformsupport 3rdparty/pcre2 3rdparty/harfbuzz-ng plugins/platforms/offscreen \
                plugins/imageformats/jpeg; do
        if [ -f "src/$part/Makefile" ]; then
            make -C "src/$part" install
        fi
    done
    touch "$qt/stamp"
fi
# Qt's own Chinese texts come from Debian's package (qttranslations5-l10n), as for the system's Qt.
if [ ! -e "$qt/translations" ]; then
    ln -s /usr/share/qt5/translations "$qt/translations"
fi

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH="$qt" -DQt5_DIR="$qt/lib/cmake/Qt5" \
    -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=thread" -DCMAKE_C_FLAGS="-O1 -g -fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DKESTRUNE_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build "$root/build/tsan" -j "$jobs"
cd "$root/build/tsan"
# Every report fails its test; the second stack of a lock-order report says where the other order was.
# The suppressions cover races inside the uninstrumented C library only (see the file).
QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$qt/plugins" \
    TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}" \
    ctest --output-on-failure -j "$jobs" "$@"
