# quorvane_add_test(<source> [QT]): one test executable per test file, named after it.
# GoogleTest files link gtest_main; QT files are Qt Test cases on the offscreen platform.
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
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
        TIMEOUT 600)
endfunction()
