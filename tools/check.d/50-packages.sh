#!/usr/bin/env bash
# The packages a DBA installs, each tested by installing it: tools/package builds them into
# build/packages/ (printing lintian's output), then
#  1. each Debian package in a fresh root of its release (a copy of the release's bare
#     debootstrap root, build-roots/SUITE-base, made once): tests/packages/run-debian-package-test
#     installs it with apt-get, which pulls the server in, starts the server as Debian does, on
#     a free port, declares, grants and runs the SQL tests as a user who is not SYSDBA, purges
#     the package and starts the server again;
#  2. each Windows zip unpacked: the Windows tests (built by 30-windows.sh into build-win32 and
#     build-win64, or here) run under Wine against the DLLs where the zip puts them.
# The upstream tarball is tested against Firebird 5.0 by 60-firebird5.sh. Needs root,
# debootstrap and unshare (the Windows part: mingw-w64 and Wine); without them the stage is
# skipped, except in CI (CI=true), where their absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "${jobs}" -le 8 ] || jobs=8

# shellcheck source=../debian-root.sh
. tools/debian-root.sh
# shellcheck source=../firebird/server.sh
. tools/firebird/server.sh
mapfile -t missing < <(debian_root_tools_missing)
command -v wine >/dev/null || missing+=("wine")
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=("mingw-w64")
command -v unzip >/dev/null || missing+=("unzip")
# shellcheck source=../stage-needs.sh
. tools/stage-needs.sh
stage_needs packages "${missing[@]}"
debian_mirror

started=$(date +%s)
tools/package
echo "packages: built in $(($(date +%s) - started)) s"
version=$(sed -n '1s/^qal-stat (\([^)]*\)).*/\1/p' debian/changelog)
arch=$(dpkg --print-architecture)

status=0
for release in bookworm:3.0 trixie:4.0; do
  suite=${release%%:*}
  firebird=${release#*:}
  deb="build/packages/firebird${firebird}-qal-stat_${version}_${arch}.deb"
  echo "==== packages: $(basename "${deb}") in a fresh Debian ${suite} root"
  phase=$(date +%s)
  root="${top}/build-roots/${suite}-test"
  debian_root_fresh "${suite}" "${root}"
  if in_root_isolated "${root}" tests/packages/run-debian-package-test "${deb}" \
    "$(firebird_free_port)"
  then
    echo "packages: $(basename "${deb}") install test passed in $(($(date +%s) - phase)) s"
  else
    echo "packages: $(basename "${deb}") install test FAILED after $(($(date +%s) - phase)) s"
    status=1
  fi
  remove_root "${root}"
done

# ---- the Windows zips, unpacked, under Wine
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
prefixes=()
trap 'debian_root_unmount_all; for p in "${prefixes[@]}"; do
  WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true; done' EXIT
for target in x86:win32:i686 x64:win64:x86_64; do
  bits=${target%%:*}
  rest=${target#*:}
  dir=build-${rest%%:*}
  toolchain=${rest#*:}
  zip="build/packages/qal-stat-${version%-*}-windows-${bits}.zip"
  echo "==== packages: $(basename "${zip}") unpacked, under Wine"
  phase=$(date +%s)
  # The test programs of the Windows build (30-windows.sh makes it; made here when it has not).
  if [ ! -f "${dir}/windows_test.exe" ] || [ ! -f "${dir}/udr_host_test.exe" ]; then
    cmake -S . -B "${dir}" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-${toolchain}-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=OFF -DQAL_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "${dir}" -j "${jobs}" >/dev/null
  fi
  unpacked="${top}/${dir}/zip-test"
  rm -rf "${unpacked}"
  mkdir -p "${unpacked}/programs"
  unzip -q "${zip}" -d "${unpacked}"
  layout="${unpacked}/$(basename "${zip}" .zip)/firebird"
  # The programs and the stand-in ib_util.dll alone; the modules come only from the zip's
  # folders, through Wine's PATH.
  cp "${dir}"/windows_test.exe "${dir}"/udr_host_test.exe "${dir}"/ib_util.dll \
    "${unpacked}/programs/"
  export WINEPREFIX="${unpacked}/wineprefix"
  prefixes+=("${WINEPREFIX}")
  wineboot --init >/dev/null 2>&1
  export WINEPATH="$(winepath -w "${layout}/UDF/qal_stat");$(winepath -w "${layout}/plugins/udr")"
  for program in windows_test udr_host_test; do
    if (cd "${unpacked}/programs" && wine "${program}.exe") >"${unpacked}/${program}.log" 2>&1
    then
      echo "packages: ${bits} ${program} passed against the zip's DLLs"
    else
      tail -n 20 "${unpacked}/${program}.log"
      echo "packages: ${bits} ${program} FAILED against the zip's DLLs"
      status=1
    fi
  done
  WINEPREFIX=${WINEPREFIX} wineserver -k >/dev/null 2>&1 || true
  unset WINEPATH
  echo "packages: $(basename "${zip}") tested in $(($(date +%s) - phase)) s"
done

echo "packages: the packages (build/packages):"
(cd build/packages && find . -maxdepth 1 -type f -printf '  %f  %s bytes\n' | sort)
echo "packages: stage took $(($(date +%s) - started)) s"
exit "${status}"
