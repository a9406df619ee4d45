#!/usr/bin/env bash
# Cross-builds the Windows modules with mingw-w64, for 32-bit servers into build-win32 and for
# 64-bit servers into build-win64 (qal_stat.dll and qal_stat_udr.dll each), and runs their tests
# under Wine (CTest, through each toolchain's emulator: the 32-bit and the 64-bit loader) in a
# fresh Wine prefix inside each build folder. Then the differential series that each build's
# qal_stat.dll wrote must be the same to the bit, and the Linux module's may differ from them only
# in results that go through the power function. Without Wine or mingw-w64 the stage is skipped,
# except in CI (CI=true), where their absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
[ "${jobs}" -le 8 ] || jobs=8

missing=()
command -v i686-w64-mingw32-g++ >/dev/null || missing+=("mingw-w64 (g++-mingw-w64-i686)")
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=("g++-mingw-w64-x86-64")
if ! command -v wine >/dev/null; then
  missing+=("wine")
elif [ -d /usr/lib/wine ]; then
  [ -x /usr/lib/wine/wine ] || missing+=("wine32 (the 32-bit Wine loader)")
  [ -x /usr/lib/wine/wine64 ] || missing+=("wine64 (the 64-bit Wine loader)")
fi
[ -f /usr/include/firebird/Interface.h ] || missing+=("firebird-dev (Firebird's interface headers)")
# shellcheck source=../stage-needs.sh
. tools/stage-needs.sh
stage_needs windows "${missing[@]}"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
prefixes=()
trap 'for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true; done' EXIT

failed=0
for target in win32:i686 win64:x86_64; do
  dir=build-${target%%:*}
  arch=${target#*:}
  cmake -S . -B "${dir}" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-${arch}-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=OFF -DQAL_BUILD_BENCHMARKS=OFF >/dev/null
  # The legacy DLL and its tests first, so that a UDR module that does not build for Windows
  # fails the stage on its own.
  cmake --build "${dir}" -j "${jobs}" --target qal_stat windows_test differential_dump \
    growth_sizes_test
  udr=yes
  if ! cmake --build "${dir}" -j "${jobs}"; then
    echo "windows: qal_stat_udr.dll or its test does not build for ${arch} (errors above)"
    udr=no
    failed=1
  fi
  dlls=(qal_stat)
  [ "${udr}" = no ] || dlls+=(qal_stat_udr)
  for dll in "${dlls[@]}"; do
    echo "${dir}/${dll}.dll needs: $("${arch}-w64-mingw32-objdump" -p "${dir}/${dll}.dll" |
      awk '/DLL Name:/ {printf "%s ", $3}')"
  done

  # A fresh prefix each run; Mono and Gecko are not wanted, and no display is needed.
  export WINEPREFIX="${PWD}/${dir}/wineprefix"
  prefixes+=("${WINEPREFIX}")
  rm -rf "${WINEPREFIX}" "${dir}/differential.txt"
  wineboot --init
  skip=()
  [ "${udr}" = yes ] || skip=(-E udr_host_test)
  ctest --test-dir "${dir}" --no-tests=error --timeout 600 -V "${skip[@]}" || failed=1
done

# The same series through both DLLs: their long double is the same x87 format, their doubles
# are SSE values in both, and both link mingw-w64's own powl.
results=$(wc -l <build-win64/differential.txt)
differing=$(diff build-win32/differential.txt build-win64/differential.txt | grep -c '^>' || true)
echo "windows: ${results} results of the differential series, ${differing} differ between" \
  "the 32-bit and the 64-bit qal_stat.dll"
[ "${results}" -gt 0 ] && [ "${differing}" -eq 0 ] || failed=1

# The Linux module (from build/, where tools/check's CTest run writes its series) against the
# 64-bit DLL: glibc's and mingw-w64's powl differ, so results through the power function may
# differ in their last bits, and nothing else may.
if [ -x build/differential_compare ] && [ -f build/differential.txt ]; then
  echo "windows: the Linux module against the 64-bit qal_stat.dll:"
  build/differential_compare build/differential.txt build-win64/differential.txt || failed=1
else
  echo "windows: no build/differential.txt; run tools/check for the comparison with Linux"
fi
exit "${failed}"
