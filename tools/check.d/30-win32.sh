#!/usr/bin/env bash
# Cross-builds the 32-bit Windows module qal_stat.dll with mingw-w64 into build-win32 and runs
# its test under Wine (CTest, through the toolchain's emulator) in a fresh Wine prefix inside
# build-win32. Without Wine or mingw-w64 the stage is skipped, except in CI (CI=true), where their
# absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
dir=build-win32

missing=()
command -v i686-w64-mingw32-g++ >/dev/null || missing+=("mingw-w64 (g++-mingw-w64-i686)")
if ! command -v wine >/dev/null; then
  missing+=("wine")
elif [ -d /usr/lib/wine ] && [ ! -x /usr/lib/wine/wine ]; then
  missing+=("wine32 (the 32-bit Wine loader)")
fi
if [ "${#missing[@]}" -ne 0 ]; then
  list=$(printf '%s, ' "${missing[@]}")
  if [ "${CI:-}" = "true" ]; then
    echo "win32: ${list%, } not installed (see .ci/packages and .ci/run)"
    exit 1
  fi
  echo "skipped: ${list%, } not installed"
  exit 0
fi

cmake -S . -B "${dir}" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=OFF -DQAL_BUILD_BENCHMARKS=OFF \
  -DQAL_BUILD_UDR=OFF >/dev/null
cmake --build "${dir}" -j "${jobs}"

# Doubles must be SSE values on i686, or they keep excess x87 precision between steps.
if ! grep -q -- '-mfpmath=sse' "${dir}/CMakeFiles/qal_core.dir/flags.make"; then
  echo "win32: the core is not compiled with -mfpmath=sse"
  exit 1
fi
echo "qal_stat.dll needs: $(i686-w64-mingw32-objdump -p "${dir}/qal_stat.dll" |
  awk '/DLL Name:/ {printf "%s ", $3}')"

# A fresh prefix each run; Mono and Gecko are not wanted, and no display is needed.
export WINEPREFIX="${PWD}/${dir}/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "${WINEPREFIX}"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot --init
ctest --test-dir "${dir}" --no-tests=error --timeout 600 -V
