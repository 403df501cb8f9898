# The Debian package, made with CPack from the install rules: `cpack -G DEB` in a build configured
# with CMAKE_INSTALL_PREFIX=/usr (scripts/setup.sh package does both).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrune Developers")
set(CPACK_PACKAGE_CONTACT "Kestrune Developers <kestrune@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch renamer for files and folders")
# Wrapped below 80 columns, as the lines of a Debian package description should be.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Kestrune renames a whole list of files and folders in one go. Build the"
    "list, switch on the rename rules you need - text replace, prefix and"
    "suffix, numbering, dates from the file or from a photo's EXIF data,"
    "Chinese numerals to digits and more - and watch the proposed names"
    "update as you type. Then rename the items in place or copy them under"
    "their new names into another folder; the last run can be undone, even"
    "after a restart."
    ""
    "New names can also come from an Excel workbook, and the list can be"
    "exported to one. The window's interface is in Simplified Chinese. The"
    "package holds the window (kestrune) and the command-line program"
    "(kestrune-cli)."
)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kestrune/kestrune")
# Dependencies come from the libraries the binaries link; the window's Chinese texts need a CJK font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
