# Cross-build for 64-bit Windows with Debian's mingw-w64 (packages mingw-w64,
# g++-mingw-w64-x86-64):
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
# mingw-w64's long double on x86_64 is the x87 80-bit format, as on Linux, and doubles are SSE
# values by default. The x64 calling convention keeps the stack 16-byte aligned at every call,
# so, unlike the 32-bit build, no stack-boundary flag is needed. Test programs run under the
# 64-bit Wine loader through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QAL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QAL_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QAL_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${QAL_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${QAL_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${QAL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's /usr/bin/wine starts the 32-bit loader when wine32 is installed too; the 64-bit one
# lives beside it as wine64.
find_program(QAL_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QAL_WINE)
  find_program(QAL_WINE NAMES wine64)
endif()
if(QAL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QAL_WINE})
endif()
