# Cross-build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, against a Debian arm64
# root (tools/arm64-root makes one) as the sysroot, whose packages give Highway, GoogleTest,
# Google Benchmark and Firebird's headers and libraries for arm64:
#   cmake -S . -B build-arm64/build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
#     -DQAL_ARM64_SYSROOT=$PWD/build-arm64/bookworm
# long double is IEEE binary128 there, so qal::Extended is the software x87 type. Test programs
# run under qemu-user (Debian's qemu-user-static) through CMAKE_CROSSCOMPILING_EMULATOR, with the
# root as its library prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(QAL_ARM64_SYSROOT "" CACHE PATH "Debian arm64 root used as the sysroot (tools/arm64-root)")
if(NOT QAL_ARM64_SYSROOT OR NOT EXISTS "${QAL_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "QAL_ARM64_SYSROOT must name a Debian arm64 root (tools/arm64-root makes "
    "one), not '${QAL_ARM64_SYSROOT}'")
endif()
# try_compile projects see the cache variable too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QAL_ARM64_SYSROOT)
set(CMAKE_SYSROOT ${QAL_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${QAL_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QAL_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(QAL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QAL_QEMU_AARCH64} -L ${QAL_ARM64_SYSROOT})
endif()
