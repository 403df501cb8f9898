# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The libraries built for Windows by scripts/windows_sysroot.sh (Qt, Exiv2, minizip, FreeXL,
# libxlsxwriter) live in build/windows/sysroot unless KESTRUNE_WINDOWS_SYSROOT names another place.
if(DEFINED ENV{KESTRUNE_WINDOWS_SYSROOT})
    set(KESTRUNE_WINDOWS_SYSROOT $ENV{KESTRUNE_WINDOWS_SYSROOT})
else()
    get_filename_component(KESTRUNE_WINDOWS_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/windows/sysroot ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(IS_DIRECTORY ${KESTRUNE_WINDOWS_SYSROOT})
    list(PREPEND CMAKE_FIND_ROOT_PATH ${KESTRUNE_WINDOWS_SYSROOT})
    # pkg-config reads the sysroot's .pc files only, never the build machine's.
    set(ENV{PKG_CONFIG_LIBDIR} ${KESTRUNE_WINDOWS_SYSROOT}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run through Wine (/usr/lib/wine/wine64 on Debian 12).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
