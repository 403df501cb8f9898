#!/usr/bin/env bash
# Set-up on a fresh Debian 12 machine: installs what is missing, configures and builds.
#   scripts/setup.sh run    release build, then start Kestrune
#   scripts/setup.sh test   sanitizer build, then run the whole test suite
#   scripts/setup.sh build  release build only
#   scripts/setup.sh package  release build with Debian's hardening flags, then the Debian package
#                             build/package/kestrune_<version>_<arch>.deb
#   scripts/setup.sh bench  install the reference tools, then run the benchmarks (bench/run)
#   scripts/setup.sh windows  cross-compile the platform layer and its tests for Windows with
#                             MinGW-w64, run them under Wine, and compile the rest for Windows
#   scripts/setup.sh windows-app   cross-compile Qt and the libraries for Windows into build/windows/sysroot
#                                  (once; about half an hour or more), then kestrune.exe and kestrune-cli.exe,
#                                  packed into build/windows/Kestrune-<version>-win64.zip
#   scripts/setup.sh windows-test  the Windows build's tests under Wine, a kestrune-cli.exe round trip and a
#                                  screenshot of kestrune.exe's window (after windows-app)
set -euo pipefail

mode="${1:-run}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
# A compiler cache, where one is installed, lets several work trees share object files.
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# Packages to build and run the program (Qt's own Chinese texts for its dialogs among them).
packages=(build-essential cmake pkg-config qtbase5-dev qtbase5-dev-tools
          libexiv2-dev libminizip-dev libfreexl-dev libxlsxwriter-dev
          fonts-wqy-microhei qttranslations5-l10n)
# Further packages that the tests use (the platform layer's test framework, case-insensitive volumes,
# xvfb screenshots, time zones, TIFF images, the checkers of the desktop entry, the AppStream metadata
# and the manual pages).
test_packages=(doctest-dev exfatprogs exfat-fuse fuse3 xvfb xauth tzdata qt5-image-formats-plugins
               desktop-file-utils appstream groff-base)
# Tools that make and check the Debian package.
package_packages=(dpkg-dev file lintian desktop-file-utils appstream)
# The Windows cross build: compiler, Wine to run the tests, and the header-only test framework.
windows_packages=(cmake g++-mingw-w64-x86-64-posix wine64 doctest-dev)
# The Windows build: MinGW-w64 with its zlib, dpkg-source to unpack Debian's sources, and Wine.
windows_app_packages=(cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev xz-utils wine64)
# Its checks: an X display for the window, a way to find it and to take its picture, and a CJK font.
windows_test_packages=(xvfb xauth xdotool imagemagick fonts-wqy-microhei)
# The ThreadSanitizer run builds Qt from Debian's source, with the libraries its fonts and images use.
tsan_packages=(make dpkg-dev xz-utils libfontconfig1-dev libfreetype-dev zlib1g-dev libjpeg-dev)
# Reference tools of the benchmarks (rename -n, exiv2 -g, GNU time for peak memory).
bench_packages=(rename exiv2 time)

install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

case "$mode" in
    run|build)
        install_missing "${packages[@]}"
        cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF "${launcher[@]}" >/dev/null
        cmake --build "$root/build/release" -j "$jobs"
        [ "$mode" = build ] && exit 0
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            echo "No display found: start Kestrune from a desktop session, or run: xvfb-run -a $root/build/release/kestrune" >&2
            exit 1
        fi
        exec "$root/build/release/kestrune"
        ;;
    test)
        install_missing "${packages[@]}" "${test_packages[@]}"
        cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
            -DKESTRUNE_SANITIZE=ON -DKESTRUNE_WERROR=ON -DKESTRUNE_TESTS=ON "${launcher[@]}" >/dev/null
        cmake --build "$root/build/test" -j "$jobs"
        cd "$root/build/test"
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
        ;;
    package)
        install_missing "${packages[@]}" "${package_packages[@]}"
        # The compiler and linker flags Debian builds its own packages with (hardening included).
        flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
        cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF \
            -DCMAKE_INSTALL_PREFIX=/usr \
            -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
            -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "${launcher[@]}" >/dev/null
        cmake --build "$root/build/release" -j "$jobs"
        rm -f "$root"/build/package/kestrune_*.deb
        (cd "$root/build/release" && cpack -G DEB -B "$root/build/package" >/dev/null)
        ls "$root"/build/package/kestrune_*.deb
        ;;
    windows)
        install_missing "${packages[@]}" "${windows_packages[@]}"
        # A Wine prefix of its own in the build tree; no display is needed for console programs.
        export WINEPREFIX="$root/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
            /usr/lib/wine/wineserver -w || true
        fi
        cmake -S "$root" -B "$root/build/windows-platform" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_PLATFORM_ONLY=ON -DKESTRUNE_WERROR=ON "${launcher[@]}" >/dev/null
        cmake --build "$root/build/windows-platform" -j "$jobs"
        bash "$root/scripts/windows_syntax_check.sh" "$root/build/windows-platform"
        cd "$root/build/windows-platform"
        ctest --output-on-failure -j "$jobs"
        ;;
    windows-app)
        install_missing "${packages[@]}" "${windows_app_packages[@]}"
        bash "$root/scripts/windows_sysroot.sh"
        bash "$root/scripts/windows_app.sh" build
        ;;
    windows-test)
        install_missing "${packages[@]}" "${windows_app_packages[@]}" "${windows_test_packages[@]}"
        bash "$root/scripts/windows_app.sh" test
        ;;
    tsan)
        install_missing "${packages[@]}" "${test_packages[@]}" "${tsan_packages[@]}"
        exec "$root/scripts/tsan.sh"
        ;;
    bench)
        install_missing "${packages[@]}" "${bench_packages[@]}"
        exec "$root/bench/run"
        ;;
    *)
        echo "usage: $0 run|test|build|package|tsan|bench|windows|windows-app|windows-test" >&2
        exit 2
        ;;
esac
