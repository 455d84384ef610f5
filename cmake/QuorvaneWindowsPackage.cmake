# The packages for Windows users: the portable zip and the per-user installer (Debian's
# makensis). Built on request: cmake --build DIR --target quorvane_windows_packages.
find_program(QUORVANE_MAKENSIS makensis)
set(QUORVANE_PACKAGE_NAME quorvane-${PROJECT_VERSION}-windows-x64)
set(QUORVANE_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${QUORVANE_PACKAGE_NAME}.zip)
# The tests install it.
set(QUORVANE_PACKAGE_SETUP ${CMAKE_BINARY_DIR}/${QUORVANE_PACKAGE_NAME}-setup.exe
    CACHE INTERNAL "The installer for Windows")
set(stage_parent ${CMAKE_BINARY_DIR}/package)
set(stage ${stage_parent}/${QUORVANE_PACKAGE_NAME})

set(installer)
if(QUORVANE_MAKENSIS)
    set(installer COMMAND ${QUORVANE_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage}
        -DFILES=${stage_parent}/uninstall_files.nsh
        -DICON=${PROJECT_SOURCE_DIR}/resources/windows/quorvane.ico
        -DOUTFILE=${QUORVANE_PACKAGE_SETUP} ${PROJECT_SOURCE_DIR}/resources/windows/quorvane.nsi)
else()
    message(STATUS "makensis not found: no installer for Windows")
endif()
add_custom_target(quorvane_windows_packages
    COMMAND ${CMAKE_COMMAND} -DBIN=${CMAKE_BINARY_DIR} -DQT=${QUORVANE_WINDOWS_QT}
            -DSOURCE=${PROJECT_SOURCE_DIR} -DSTAGE=${stage} -DSTRIP=${CMAKE_STRIP}
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/QuorvaneWindowsStage.cmake
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUORVANE_PACKAGE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage_parent}
            ${CMAKE_COMMAND} -E tar cf ${QUORVANE_PACKAGE_ZIP} --format=zip ${QUORVANE_PACKAGE_NAME}
    ${installer}
    COMMENT "Making the portable zip and the installer for Windows"
    VERBATIM)
add_dependencies(quorvane_windows_packages quorvane quorvane-list quorvane_resources
                 quorvane_qt_runtime)
