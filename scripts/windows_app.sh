#!/usr/bin/env bash
# The Windows build of Kestrune against the sysroot of scripts/windows_sysroot.sh, and its checks under Wine.
#   scripts/windows_app.sh build   kestrune.exe and kestrune-cli.exe, packed into
#                                  build/windows/Kestrune-<version>-win64.zip
#   scripts/windows_app.sh test    the core and command-line tests under Wine, a preview / run / undo round
#                                  trip of kestrune-cli.exe with Windows paths, and a screenshot of
#                                  kestrune.exe's window on an Xvfb display (build/windows/kestrune-window.png)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win="$root/build/windows"
app="$win/app"
jobs="${KESTRUNE_WINDOWS_JOBS:-2}"
nice=(nice -n 15)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# Core tests that are not built for Windows, with the reason. Everything else in tests/core runs under Wine.
declare -A skipped=(
    [test_batch_property]="its tree fixture makes hard links and reads entries with lstat and readlink (POSIX)"
    [test_platform_fs]="lstat and the tree fixture's hard links (POSIX); test_platform_layer tests Windows"
    [test_rename_runner]="the tree fixture's hard links and utimensat (POSIX)"
    [test_datetime_rules]="sets POSIX time zones through TZ and computes its expected local times with localtime_r"
    [test_desktop_files]="checks the Linux desktop entry, AppStream metadata and manual pages"
)

configure() {
    cmake -S "$root" -B "$app" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DKESTRUNE_WERROR=ON -DKESTRUNE_TESTS=ON "${launcher[@]}" >"$app.configure.log" ||
        { cat "$app.configure.log"; exit 1; }
}

# A Wine prefix of the build's own, with a Chinese Windows' user-interface font: Windows ships
# Microsoft YaHei, which Wine lacks, so it names the host's WenQuanYi Micro Hei for it.
wine_prefix() {
    export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w || true
    fi
    local font
    for font in "Microsoft YaHei" "Microsoft YaHei UI" "SimSun" "NSimSun"; do
        /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ \
            /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
    done
}

build() {
    local start=$SECONDS
    configure
    "${nice[@]}" cmake --build "$app" -j"$jobs" --target windows_zip
    cp "$app"/Kestrune-*-win64.zip "$win/"
    local took=$((SECONDS - start))
    printf '== kestrune.exe, kestrune-cli.exe: done in %dm%02ds\n' $((took / 60)) $((took % 60))
    ls -l "$win"/Kestrune-*-win64.zip
}

# The core and command-line tests, cross-built and run under Wine.
unit_tests() {
    local start=$SECONDS tests=() source name
    for source in "$root"/tests/core/test_*.cpp; do
        name="$(basename "$source" .cpp)"
        if [ -n "${skipped[$name]:-}" ]; then
            echo "skipped under Wine: $name (${skipped[$name]})"
        else
            tests+=("$name")
        fi
    done
    "${nice[@]}" cmake --build "$app" -j"$jobs" --target kestrune-cli "${tests[@]}"
    local pattern
    pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
    (cd "$app" && ctest --output-on-failure -R "$pattern")
    local took=$((SECONDS - start))
    printf '== tests under Wine: done in %dm%02ds\n' $((took / 60)) $((took % 60))
}

# kestrune-cli.exe from the zip: preview, run --in-place and undo on a small tree, with Windows paths.
round_trip() {
    local work="$win/round-trip"
    rm -rf "$work"
    mkdir -p "$work/unpacked" "$work/tree/照片 2024"
    (cd "$work/unpacked" && cmake -E tar xf "$(ls "$win"/Kestrune-*-win64.zip)")
    local cli
    cli="$(ls "$work"/unpacked/*/kestrune-cli.exe)"
    printf 'a' >"$work/tree/年度报告.TXT"
    printf 'b' >"$work/tree/照片 2024/IMG_0001.jpg"
    printf 'c' >"$work/tree/照片 2024/IMG_0002.JPG"
    printf '{"prefix_suffix": {"enabled": true, "prefix": "2024_"}}' >"$work/rules.json"
    (cd "$work/tree" && find . | sort) >"$work/before.txt"
    local tree rules
    tree="$(/usr/lib/wine/wine64 winepath -w "$work/tree" 2>/dev/null | tr -d '\r')"
    rules="$(/usr/lib/wine/wine64 winepath -w "$work/rules.json" 2>/dev/null | tr -d '\r')"
    echo "tree: $tree"
    /usr/lib/wine/wine64 "$cli" --version
    /usr/lib/wine/wine64 "$cli" preview --scan --filter files_only --rules "$rules" "$tree" | tee "$work/preview.tsv"
    grep -qF "$tree\\年度报告.TXT	2024_年度报告.txt	pending" "$work/preview.tsv" ||
        { echo "round trip: the preview does not show the Windows path and new name" >&2; return 1; }
    /usr/lib/wine/wine64 "$cli" run --in-place --scan --filter files_only --rules "$rules" "$tree" >/dev/null
    [ -f "$work/tree/2024_年度报告.txt" ] && [ -f "$work/tree/照片 2024/2024_IMG_0002.jpg" ] ||
        { echo "round trip: run --in-place did not rename" >&2; find "$work/tree" >&2; return 1; }
    /usr/lib/wine/wine64 "$cli" undo
    (cd "$work/tree" && find . | sort) >"$work/after.txt"
    diff "$work/before.txt" "$work/after.txt" || { echo "round trip: undo did not restore the tree" >&2; return 1; }
    echo "== round trip: preview, run --in-place and undo restored the tree"
}

# kestrune.exe on an Xvfb display: its window, with its Chinese labels, in a screenshot.
window_screenshot() {
    local exe display=":57" shot="$win/kestrune-window.png"
    exe="$(ls "$win"/round-trip/unpacked/*/kestrune.exe)"
    Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
    local xvfb=$!
    # A Wine server left running by the console tests has no display driver: start a new one that sees
    # this display.
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    DISPLAY="$display" /usr/lib/wine/wine64 "$exe" >"$win/kestrune-window.log" 2>&1 &
    local program=$!
    local waited=0
    until DISPLAY="$display" xdotool search --name '^Kestrune$' >/dev/null 2>&1; do
        sleep 1
        waited=$((waited + 1))
        if [ $waited -ge 120 ] || ! kill -0 $program 2>/dev/null; then
            echo "window: kestrune.exe showed no window (see $win/kestrune-window.log)" >&2
            kill $program $xvfb 2>/dev/null || true
            return 1
        fi
    done
    # Give the first paint time to finish before the picture is taken.
    sleep 5
    DISPLAY="$display" import -window root "$shot"
    kill $program 2>/dev/null || true
    /usr/lib/wine/wineserver -k || true
    kill $xvfb 2>/dev/null || true
    echo "== window: screenshot in $shot"
}

case "${1:-}" in
    build) build ;;
    test)
        wine_prefix
        configure
        unit_tests
        round_trip
        window_screenshot
        ;;
    *)
        echo "usage: $0 build|test" >&2
        exit 2
        ;;
esac
