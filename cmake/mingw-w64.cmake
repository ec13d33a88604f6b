# Cross-builds the programs for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix), each a single .exe that runs on a clean
# Windows: the C and C++ runtimes and winpthread are linked in.  KLU is the
# one exception: its DLLs, built from third_party/suitesparse, sit beside the
# programs (cmake/klu.cmake).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-windows -j4
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WINDFLOW_MINGW_PREFIX x86_64-w64-mingw32)

find_program(CMAKE_CXX_COMPILER NAMES ${WINDFLOW_MINGW_PREFIX}-g++-posix ${WINDFLOW_MINGW_PREFIX}-g++ REQUIRED)
# The C compiler of the same toolchain, for KLU's sources (third_party/suitesparse).
find_program(CMAKE_C_COMPILER NAMES ${WINDFLOW_MINGW_PREFIX}-gcc-posix ${WINDFLOW_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${WINDFLOW_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${WINDFLOW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The tests and benchmarks run on the build machine; the Windows build is the
# programs alone.
set(WINDFLOW_TESTS OFF CACHE BOOL "")
set(WINDFLOW_BENCH OFF CACHE BOOL "")
