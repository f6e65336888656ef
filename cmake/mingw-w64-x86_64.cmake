# Cross-compiling for 64-bit Windows with MinGW-w64 from Linux (Debian's
# g++-mingw-w64-x86-64), in its posix thread model: the compilers are named
# directly, so the system's alternatives need not be changed.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run under Wine here: ctest starts each test's command through
# it, and the tests start the programs through it too.
find_program(STRIPER_WINE NAMES wine wine64)
if(STRIPER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STRIPER_WINE})
endif()
