# What a Windows build adds to every target.
enable_language(RC)

# Static libraries only, so that no DLL has to travel beside the executables.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

target_compile_definitions(quorvane_common_cfg INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
# Every executable carries the manifest: UTF-8 as its code page, long paths. The window's
# executable (QUORVANE_WINDOW_MANIFEST set) carries its own, which says more.
target_sources(quorvane_common_cfg INTERFACE
    $<$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,$<NOT:$<BOOL:$<TARGET_PROPERTY:QUORVANE_WINDOW_MANIFEST>>>>:${PROJECT_SOURCE_DIR}/resources/windows/quorvane_manifest.rc>)
# The association query behind the spreadsheet check; SHA-256 of the files listed.
target_link_libraries(quorvane_common_cfg INTERFACE shlwapi bcrypt)

# quorvane_place_qt_runtime(): Qt's DLLs, the plugins the window and its tests load, and the
# compiler's runtime that Qt's DLLs need, copied beside the executables (Qt looks for its
# plugins in folders beside the program).
function(quorvane_place_qt_runtime)
    set(files)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
            message(FATAL_ERROR "The compiler's runtime ${dll} is not there")
        endif()
        list(APPEND files "${path}")
    endforeach()
    set(commands)
    foreach(target Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Test)
        list(APPEND files $<TARGET_FILE:${target}>)
    endforeach()
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${CMAKE_BINARY_DIR})
    foreach(entry platforms:QWindowsIntegrationPlugin platforms:QOffscreenIntegrationPlugin
                  styles:QWindowsVistaStylePlugin imageformats:QICOPlugin)
        string(REPLACE ":" ";" entry ${entry})
        list(GET entry 0 folder)
        list(GET entry 1 plugin)
        list(APPEND commands
             COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${folder}
             COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::${plugin}>
                     ${CMAKE_BINARY_DIR}/${folder})
    endforeach()
    add_custom_target(quorvane_qt_runtime ALL ${commands}
        COMMENT "Placing Qt's DLLs and plugins beside the executables" VERBATIM)
endfunction()
