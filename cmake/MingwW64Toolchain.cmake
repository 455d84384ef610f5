# 64-bit Windows with Debian's MinGW-w64 compilers (POSIX threads, for std::thread).
# QUORVANE_WINDOWS_DEPS names the prefix that holds the libraries built for Windows,
# QUORVANE_WINDOWS_QT the one of Qt for Windows (its tools are the host's Qt of that version).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORVANE_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QUORVANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW}-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_WINDOWS_DEPS QUORVANE_WINDOWS_QT)
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW} ${QUORVANE_WINDOWS_DEPS} ${QUORVANE_WINDOWS_QT})
if(QUORVANE_WINDOWS_QT)
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${QUORVANE_WINDOWS_DEPS}/lib/pkgconfig:/usr/${QUORVANE_MINGW}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Static runtime and libraries: the executables need no DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests start the executables through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
