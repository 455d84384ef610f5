# What a Windows build adds to every target.
enable_language(RC)

# Static libraries only, so that no DLL has to travel beside the executables.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

target_compile_definitions(quorvane_common_cfg INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
# Every executable carries the manifest: UTF-8 as its code page, long paths.
target_sources(quorvane_common_cfg INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${PROJECT_SOURCE_DIR}/resources/windows/quorvane_manifest.rc>)
# The association query behind the spreadsheet check; SHA-256 of the files listed.
target_link_libraries(quorvane_common_cfg INTERFACE shlwapi bcrypt)
