# quorvane_add_test(<source> [QT]): one test executable per test file, named after it.
# GoogleTest files link gtest_main; QT files are Qt Test cases on the offscreen platform.
set(QUORVANE_TEST_FONTS /usr/share/fonts/truetype/dejavu CACHE PATH
    "A folder of fonts for the offscreen platform under Wine")
function(quorvane_add_test source)
    cmake_parse_arguments(ARG "QT" "" "" ${ARGN})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE quorvane_test_support)
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE quorvane_gui Qt6::Test)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set(environment QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0)
    if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
        # Wine hands the program QT_ variables only under these names. Without a window
        # system, Qt Test prints only when told to; offscreen finds fonts only in a folder.
        list(APPEND environment WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
             WINEQT_QPA_FONTDIR=Z:${QUORVANE_TEST_FONTS})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
endfunction()
