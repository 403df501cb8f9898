#!/usr/bin/env bash
# Cross-compiles, for 64-bit Windows with MinGW-w64, the libraries Kestrune links, into a sysroot in
# build/windows/sysroot: qtbase (static), expat, Exiv2, minizip, iconv, FreeXL and libxlsxwriter.
# Each library is built from Debian's source package of the version the Linux build uses, read through a
# private deb-src list: the machine's own apt configuration is not touched.
# A stage whose stamp in the sysroot names the same version is skipped, so a second run costs nothing.
#   scripts/windows_sysroot.sh [stage...]   stages: qt qtjpeg expat exiv2 minizip iconv freexl xlsxwriter
#   scripts/windows_sysroot.sh --source PACKAGE   only unpacks the source of an installed PACKAGE's version
#                                                  into build/windows/sources and prints its directory
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win="$root/build/windows"
sysroot="$win/sysroot"
sources="$win/sources"
aptdir="$win/apt"
stamps="$sysroot/stamps"
host=x86_64-w64-mingw32
jobs="${KESTRUNE_WINDOWS_JOBS:-2}"
# Other builds share this machine: the long compiles run at low priority.
nice=(nice -n 15)
mirror="${KESTRUNE_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
# Increase when a stage's recipe below changes, so that the stage is built again.
recipe=1

mkdir -p "$sysroot" "$sources" "$stamps"

apt_private=(-o Dir::Etc::SourceList="$aptdir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache"
             -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null -o Debug::NoLocking=1 -o APT::Sandbox::User=root)

private_apt_update() {
    [ -f "$aptdir/updated" ] && return 0
    mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
        echo "deb-src [signed-by=$keyring] $mirror bookworm main"
        echo "deb-src [signed-by=$keyring] $mirror bookworm-updates main"
        echo "deb-src [signed-by=$keyring] ${mirror%/debian}/debian-security bookworm-security main"
    } >"$aptdir/sources.list"
    apt-get "${apt_private[@]}" update -qq
    touch "$aptdir/updated"
}

# source_of PACKAGE: the source package and its version for an installed Linux -dev package.
source_of() {
    dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1"
}

# candidates SOURCE VERSION: VERSION when the archive still has it, then the other revisions of the same
# upstream release, newest first (a stable or security update may have replaced the one installed here).
candidates() {
    local pkg="$1" version="$2"
    private_apt_update
    local available
    available="$(apt-cache "${apt_private[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' | sort -u)"
    grep -qxF "$version" <<<"$available" && echo "$version"
    local upstream="${version%-*}" candidate
    for candidate in $available; do
        [ "${candidate%-*}" = "$upstream" ] && [ "$candidate" != "$version" ] && echo "$candidate"
    done | sort -r -V
}

# fetch_source SOURCE VERSION: unpacks Debian's source (with Debian's patches applied) into $sources and
# prints its directory; another revision of the same release stands in when VERSION cannot be downloaded.
fetch_source() {
    local pkg="$1" version="$2"
    local upstream="${version#*:}"
    upstream="${upstream%-*}"
    local dir="$sources/$pkg-$upstream"
    if [ -f "$dir/.kestrune-unpacked" ]; then
        echo "$dir"
        return 0
    fi
    local candidate
    for candidate in $(candidates "$pkg" "$version"); do
        rm -rf "$dir"
        if (cd "$sources" && apt-get "${apt_private[@]}" source -qq "$pkg=$candidate" >&2); then
            [ "$candidate" = "$version" ] || echo "$pkg $version is not downloadable; using $candidate" >&2
            echo "$candidate" >"$dir/.kestrune-unpacked"
            echo "$dir"
            return 0
        fi
    done
    echo "Debian's archive has no downloadable source of $pkg $upstream" >&2
    return 1
}

stage_done() { [ -f "$stamps/$1" ] && [ "$(cat "$stamps/$1")" = "$2 recipe $recipe" ]; }
stage_mark() { echo "$2 recipe $recipe" >"$stamps/$1"; }

# build_stage NAME VERSION LOCATOR...: unless the stamp says NAME is built at VERSION, runs LOCATOR to get the
# source directory, builds it with build_NAME and says how long that took.
build_stage() {
    local name="$1" version="$2"
    shift 2
    if stage_done "$name" "$version"; then
        echo "== $name: $version is built already"
        return 0
    fi
    echo "== $name: building $version"
    local start=$SECONDS dir
    dir="$("$@")"
    "build_$name" "$dir"
    stage_mark "$name" "$version"
    local took=$((SECONDS - start))
    printf '== %s: done in %dm%02ds\n' "$name" $((took / 60)) $((took % 60))
}

# run_stage NAME DEV-PACKAGE: a stage built from the Debian source of the installed Linux package.
run_stage() {
    local src version
    read -r src version < <(source_of "$2")
    build_stage "$1" "$src $version" fetch_source "$src" "$version"
}

# run_local_stage NAME DIR: a stage built from the repository's own sources, again when they change.
run_local_stage() {
    build_stage "$1" "sources $(cat "$2"/* | sha256sum | cut -c1-16)" echo "$2"
}

build_qt() {
    local dir="$1"
    local build="$win/qt-build"
    mkdir -p "$build"
    cd "$build"
    local t=$SECONDS
    if [ ! -f "$build/Makefile" ]; then
        "${nice[@]}" "$dir/configure" -prefix "$sysroot" -xplatform win32-g++ -device-option CROSS_COMPILE=$host- \
            -release -static -static-runtime -opensource -confirm-license -nomake examples -nomake tests \
            -no-opengl -no-dbus -no-icu -no-openssl -no-sql-odbc -no-sql-sqlite -no-sql-mysql -no-sql-psql \
            -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype -no-feature-tabletevent
    fi
    echo "== qt: configure took $((SECONDS - t))s"
    t=$SECONDS
    # The Makefiles of every part (qmake runs in each folder), then only the modules Kestrune links (and qtmain, the WinMain of a windowed program); no network, SQL, XML.
    "${nice[@]}" make sub-src-qmake_all
    "${nice[@]}" make -j"$jobs" -C src sub-corelib sub-gui sub-widgets sub-testlib sub-platformsupport sub-winmain
    echo "== qt: libraries took $((SECONDS - t))s"
    t=$SECONDS
    # The platform plugin, the native widget style and the .ico reader; the rest is not linked.
    local plugin
    for plugin in platforms/windows styles/windowsvista imageformats/ico; do
        "${nice[@]}" make -j"$jobs" -C "src/plugins/$plugin"
    done
    echo "== qt: plugins took $((SECONDS - t))s"
    t=$SECONDS
    make sub-qmake-qmake-aux-pro-install_subtargets install_mkspecs
    local part
    for part in tools/bootstrap tools/moc tools/rcc tools/uic corelib gui widgets testlib winmain platformheaders \
                platformsupport 3rdparty/pcre2 3rdparty/libpng 3rdparty/harfbuzz-ng 3rdparty/freetype \
                plugins/platforms/windows plugins/styles/windowsvista plugins/imageformats/ico; do
        if [ -f "src/$part/Makefile" ]; then
            make -C "src/$part" install
        fi
    done
    echo "== qt: install took $((SECONDS - t))s"
}

# Qt's JPEG plugin: only the EXIF tests link it, to make their images.
build_qtjpeg() {
    local part
    for part in 3rdparty/libjpeg plugins/imageformats/jpeg; do
        "${nice[@]}" make -j"$jobs" -C "$win/qt-build/src/$part"
        make -C "$win/qt-build/src/$part" install
    done
}

# cmake_stage NAME SOURCE-DIR [cmake options...]: a static release build installed into the sysroot.
cmake_stage() {
    local name="$1" src="$2"
    shift 2
    local build="$win/build-$name"
    rm -rf "$build"
    cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$sysroot" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" || { cat "$build.log"; return 1; }
    "${nice[@]}" cmake --build "$build" -j"$jobs"
    cmake --install "$build" >>"$build.log"
}

build_expat() {
    # Debian builds expat with autotools, whose configuration defines XML_DTD as 1; Debian's security
    # patches test "XML_DTD == 1", which the CMake configuration (defining it empty) cannot satisfy.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$1/expat/expat_config.h.cmake"
    cmake_stage expat "$1/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF
}

build_exiv2() {
    # The features of Debian's own build, less those that need more libraries (NLS, web access). Text
    # conversions go through Exiv2's own Win32 code, not the small iconv built for FreeXL.
    cmake_stage exiv2 "$1" -DCMAKE_DISABLE_FIND_PACKAGE_Iconv=ON -DEXIV2_ENABLE_XMP=ON -DEXIV2_ENABLE_PNG=ON -DEXIV2_ENABLE_BMFF=ON \
        -DEXIV2_ENABLE_VIDEO=ON -DEXIV2_ENABLE_NLS=OFF -DEXIV2_ENABLE_WEBREADY=OFF -DEXIV2_ENABLE_CURL=OFF \
        -DEXIV2_ENABLE_DYNAMIC_RUNTIME=OFF -DEXIV2_BUILD_SAMPLES=OFF -DEXIV2_BUILD_EXIV2_COMMAND=OFF \
        -DEXIV2_BUILD_UNIT_TESTS=OFF -DEXIV2_BUILD_DOC=OFF
}

build_minizip() {
    # Debian builds minizip with automake; the library is these five files, iowin32 being its
    # Win32 file functions (wide paths), which libxlsxwriter uses on Windows.
    local src="$1" build="$win/build-minizip"
    rm -rf "$build"
    mkdir -p "$build" "$sysroot/lib/pkgconfig" "$sysroot/include/minizip"
    local file
    for file in ioapi mztools unzip zip iowin32; do
        "${nice[@]}" $host-gcc-posix -O2 -c "$src/$file.c" -o "$build/$file.o"
    done
    rm -f "$sysroot/lib/libminizip.a"
    $host-ar rcs "$sysroot/lib/libminizip.a" "$build"/*.o
    for file in crypt ioapi mztools unzip zip iowin32; do
        install -m 644 "$src/$file.h" "$sysroot/include/minizip/"
    done
    # zlib (Debian's libz-mingw-w64-dev) beside minizip's headers, as in /usr/include: libxlsxwriter's
    # minizip finder reads zlib.h from the folder that holds minizip/.
    ln -sf /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$sysroot/include/"
    local version
    version="$(sed -n 's/^AC_INIT(\[minizip\], \[\([^]]*\)\].*/\1/p' "$src/configure.ac")"
    sed -e "s|@prefix@|$sysroot|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${prefix}/lib|" \
        -e "s|@includedir@|\${prefix}/include|; s|@PACKAGE_VERSION@|${version:-1.1}|" \
        -e 's|^Libs: .*|Libs: -L${libdir} -lminizip -lz|' "$src/minizip.pc.in" >"$sysroot/lib/pkgconfig/minizip.pc"
}

build_iconv() {
    cmake_stage iconv "$root/tools/win_iconv" -DBUILD_TESTING=OFF
}

build_freexl() {
    local src="$1" build="$win/build-freexl"
    rm -rf "$build"
    mkdir -p "$build"
    cd "$build"
    CPPFLAGS="-I$sysroot/include" LDFLAGS="-L$sysroot/lib" \
        "$src/configure" --host=$host --prefix="$sysroot" --disable-shared --enable-static \
        CC=$host-gcc-posix >"$build.log" || { cat "$build.log"; return 1; }
    "${nice[@]}" make -j"$jobs"
    make install >>"$build.log"
    # A static FreeXL needs iconv after it on the link line.
    sed -i 's|^Libs: .*|& -liconv|' "$sysroot/lib/pkgconfig/freexl.pc"
}

build_xlsxwriter() {
    local src="$1"
    # libxlsxwriter hides _WIN32 from MinGW and then opens files with the narrow fopen; the wide
    # (UTF-8 to UTF-16) file opening of its Windows build is what Kestrune relies on for any path.
    /usr/bin/perl -0pi -e 's/#ifdef __MINGW32__\n#undef _WIN32\n#endif\n//' "$src/src/packager.c" "$src/src/utility.c"
    cmake_stage xlsxwriter "$src" -DUSE_SYSTEM_MINIZIP=ON -DUSE_OPENSSL_MD5=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
    # The static library needs minizip and zlib after it.
    sed -i 's|^Libs: .*|& -lminizip -lz|' "$sysroot/lib/pkgconfig/xlsxwriter.pc"
}

if [ "${1:-}" = "--source" ]; then
    read -r src version < <(source_of "$2")
    fetch_source "$src" "$version"
    exit 0
fi

all_stages=(qt qtjpeg expat exiv2 minizip iconv freexl xlsxwriter)
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
    case "$stage" in
        qt) run_stage qt qtbase5-dev ;;
        qtjpeg) run_stage qtjpeg qtbase5-dev ;;
        expat) run_stage expat libexpat1-dev ;;
        exiv2) run_stage exiv2 libexiv2-dev ;;
        minizip) run_stage minizip libminizip-dev ;;
        iconv) run_local_stage iconv "$root/tools/win_iconv" ;;
        freexl) run_stage freexl libfreexl-dev ;;
        xlsxwriter) run_stage xlsxwriter libxlsxwriter-dev ;;
        *) echo "unknown stage: $stage (stages: ${all_stages[*]})" >&2; exit 2 ;;
    esac
done
