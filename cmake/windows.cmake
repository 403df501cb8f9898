# The Windows build: each program's resources (icon, manifest, version), the Qt plugins a static Qt
# must link in, and the zip the programs are handed out in.
if(PROJECT_VERSION_PATCH STREQUAL "")
    set(KESTRUNE_VERSION_PATCH 0)
else()
    set(KESTRUNE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()

# kestrune_windows_resources(TARGET DESCRIPTION): the icon, the manifest (DPI awareness, long paths) and
# the version resource that Explorer shows in the file's properties.
function(kestrune_windows_resources target description)
    set(KESTRUNE_EXE_NAME ${target})
    set(KESTRUNE_FILE_DESCRIPTION "${description}")
    set(KESTRUNE_ICO ${CMAKE_SOURCE_DIR}/data/windows/kestrune.ico)
    set(KESTRUNE_MANIFEST ${CMAKE_BINARY_DIR}/windows/${target}.manifest)
    configure_file(${CMAKE_SOURCE_DIR}/data/windows/kestrune.manifest.in ${KESTRUNE_MANIFEST} @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/data/windows/kestrune.rc.in ${CMAKE_BINARY_DIR}/windows/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/windows/${target}.rc)
    set_property(SOURCE ${CMAKE_BINARY_DIR}/windows/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
        ${KESTRUNE_ICO} ${KESTRUNE_MANIFEST})
endfunction()

kestrune_windows_resources(kestrune "Kestrune 批量重命名文件和文件夹")
if(TARGET kestrune-cli)
    kestrune_windows_resources(kestrune-cli "Kestrune 命令行批量重命名")
endif()

# A static Exiv2 leaves zlib's target for its users to find.
get_target_property(KESTRUNE_EXIV2_TYPE exiv2lib TYPE)
if(KESTRUNE_EXIV2_TYPE STREQUAL "STATIC_LIBRARY")
    find_package(ZLIB REQUIRED)
endif()

# A static Qt has no plugin folder to load from: the window carries the Windows platform plugin, the
# native widget style and the .ico reader inside the .exe (Qt's CMake files write their imports).
get_target_property(KESTRUNE_QT_TYPE Qt5::Core TYPE)
if(KESTRUNE_QT_TYPE STREQUAL "STATIC_LIBRARY")
    qt5_import_plugins(kestrune INCLUDE Qt5::QWindowsIntegrationPlugin Qt5::QWindowsVistaStylePlugin Qt5::QICOPlugin)
    # Static C and C++ runtimes too: the programs need no MinGW DLL beside them, and neither do the
    # test programs made after this point, which run under Wine from the build folder.
    foreach(program kestrune kestrune-cli)
        if(TARGET ${program})
            target_link_options(${program} PRIVATE -static)
        endif()
    endforeach()
    add_link_options(-static)
endif()

# cmake --build . --target windows_zip: Kestrune-<version>-win64.zip with the stripped programs.
set(KESTRUNE_ZIP_NAME Kestrune-${PROJECT_VERSION}-win64)
set(KESTRUNE_ZIP_DIR ${CMAKE_BINARY_DIR}/zip/${KESTRUNE_ZIP_NAME})
add_custom_target(windows_zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRUNE_ZIP_DIR}
    COMMAND ${CMAKE_STRIP} -o ${KESTRUNE_ZIP_DIR}/kestrune.exe $<TARGET_FILE:kestrune>
    COMMAND ${CMAKE_STRIP} -o ${KESTRUNE_ZIP_DIR}/kestrune-cli.exe $<TARGET_FILE:kestrune-cli>
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
        ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${KESTRUNE_ZIP_NAME}.zip --format=zip ${KESTRUNE_ZIP_NAME}
    DEPENDS kestrune kestrune-cli
    COMMENT "Packing ${KESTRUNE_ZIP_NAME}.zip"
    VERBATIM)
