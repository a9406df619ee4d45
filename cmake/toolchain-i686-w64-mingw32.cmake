# Cross-build for 32-bit Windows with Debian's mingw-w64 (packages mingw-w64, g++-mingw-w64-i686):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
# The processor name makes the top-level CMakeLists add -msse2 -mfpmath=sse, so that doubles are
# rounded where the code says so instead of living on in x87 registers. Test programs run under
# Wine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QAL_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QAL_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QAL_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${QAL_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${QAL_MINGW_PREFIX}-objdump)

# 32-bit Windows programs keep the stack aligned to 4 bytes only (Microsoft's compiler does not
# align it to 16), so code must not assume more when the host calls in.
set(CMAKE_C_FLAGS_INIT "-mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-mincoming-stack-boundary=2")

set(CMAKE_FIND_ROOT_PATH /usr/${QAL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QAL_WINE NAMES wine)
if(QAL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QAL_WINE})
endif()
