#!/usr/bin/env bash
# 64-bit ARM Linux: makes (or reuses) a Debian 12 arm64 root in build-arm64/bookworm
# (tools/arm64-root), cross-builds the modules, the core tests and the benchmarks against it in
# build-arm64/build (cmake/toolchain-aarch64-linux-gnu.cmake), and runs:
#  1. the software extended type that aarch64 computes in, forced on x86-64
#     (build-arm64/x86_64-soft): every test but the live-server ones, and a differential series
#     identical to the x87 build's in every result;
#  2. under qemu-user, every unit and ABI test of the cross build;
#  3. the cross build's differential series, compared result by result with the x86-64
#     module's (built in build/): any difference outside the results that go through the power
#     function fails;
#  4. the SQL regression tests of both modules through the root's arm64 Firebird 3, embedded in
#     isql-fb under qemu;
#  5. the Debian 12 arm64 package (tools/package debian12-arm64, cross-built the Debian way),
#     installed in a fresh arm64 root (a copy of the bare one tools/arm64-root keeps) by
#     tests/packages/run-debian-package-test, as the amd64 packages are: the README's steps,
#     the server started by its init script under qemu, the SQL tests of both modules as a user
#     who is not SYSDBA, apt-get purge; and the package's legacy module's differential series,
#     which must be the tested cross build's in every result.
# Needs root, debootstrap, unshare, qemu-user-static and g++-aarch64-linux-gnu, and a kernel on
# which tools/arm64-root can start arm64 programs; without them the stage is skipped, except in CI
# (CI=true), where their absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
# shellcheck source=../firebird/server.sh
. tools/firebird/server.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ "${jobs}" -le 8 ] || jobs=8
dir="${top}/build-arm64"
packages=(firebird3.0-server firebird3.0-utils firebird-dev libhwy-dev libgtest-dev libgmock-dev
  libbenchmark-dev pdqsort-dev libstdc++-12-dev libc6-dev)
qemu=/usr/bin/qemu-aarch64-static

missing=()
[ "$(id -u)" -eq 0 ] || missing+=("root")
command -v debootstrap >/dev/null || missing+=("debootstrap")
command -v unshare >/dev/null || missing+=("unshare (util-linux)")
[ -x "${qemu}" ] || missing+=("qemu-user-static")
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=("g++-aarch64-linux-gnu")
# shellcheck source=../stage-needs.sh
. tools/stage-needs.sh
stage_needs arm64 "${missing[@]}"

started=$(date +%s)
made=0
root=$(tools/arm64-root "${dir}" "${packages[@]}") || made=$?
if [ "${made}" -eq 3 ] && [ "${CI:-}" != "true" ]; then
  echo "skipped: this machine cannot start arm64 programs in a root (see tools/arm64-root)"
  exit 77
fi
[ "${made}" -eq 0 ] || exit 1
echo "arm64: root ready in $(($(date +%s) - started)) s;" \
  "$(dpkg-query --admindir="${root}/var/lib/dpkg" -W -f='firebird3.0-server ${Version}' \
    firebird3.0-server), $(aarch64-linux-gnu-g++ --version | head -n 1)"

phase=$(date +%s)
build="${dir}/build"
if ! cmake -S . -B "${build}" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
  -DQAL_ARM64_SYSROOT="${root}" -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=ON \
  -DQAL_BUILD_BENCHMARKS=ON -DQAL_BUILD_UDR=ON \
  -DQAL_FIREBIRD_HOME="${root}/usr/lib/aarch64-linux-gnu/firebird/3.0" >"${dir}/cmake.log" 2>&1 ||
  ! cmake --build "${build}" -j "${jobs}" >"${dir}/build.log" 2>&1; then
  tail -n 40 "${dir}/cmake.log"
  grep -E -i -B2 -A12 'error' "${dir}/build.log" | head -n 80
  echo "arm64: the cross build failed (logs: ${dir}/cmake.log, ${dir}/build.log)"
  exit 1
fi
echo "arm64: cross-built in $(($(date +%s) - phase)) s, qal_stat.so for $(
  readelf -h "${build}/qal_stat.so" | sed -n 's/^ *Machine: *//p')"

status=0
# The x86-64 module as tools/check builds it, for its differential series.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=ON >/dev/null
cmake --build build -j "${jobs}" --target qal_stat differential_dump differential_compare >/dev/null
build/tests/support/differential_dump "${top}/build/qal_stat.so" "${dir}/differential-x86_64.txt"

echo "==== arm64: the software extended type on x86-64, against the x87 build"
phase=$(date +%s)
soft="${dir}/x86_64-soft"
if cmake -S . -B "${soft}" -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=ON -DQAL_BUILD_UDR=ON \
  -DQAL_BUILD_BENCHMARKS=OFF -DQAL_SOFT_EXTENDED=ON >"${dir}/soft-cmake.log" 2>&1 &&
  cmake --build "${soft}" -j "${jobs}" >"${dir}/soft-build.log" 2>&1; then
  rm -f "${soft}/differential.txt"
  ctest --test-dir "${soft}" -LE 'live|install' --no-tests=error --output-on-failure \
    -j "${jobs}" --timeout 600 || status=1
  # Its powers other than |k| <= 3 are the x87's powl, so every result must be the same.
  if cmp -s "${dir}/differential-x86_64.txt" "${soft}/differential.txt"; then
    echo "arm64: the software type's differential series is the x87 build's in all" \
      "$(wc -l <"${soft}/differential.txt") results"
  else
    build/differential_compare "${dir}/differential-x86_64.txt" "${soft}/differential.txt" || true
    echo "arm64: the software type on x86-64 differs from the x87 build"
    status=1
  fi
else
  grep -E -i -B2 -A12 'error' "${dir}/soft-cmake.log" "${dir}/soft-build.log" | head -n 80
  echo "arm64: the build with the software type failed (logs: ${dir}/soft-*.log)"
  status=1
fi
echo "arm64: software type on x86-64 in $(($(date +%s) - phase)) s"

echo "==== arm64: unit and ABI tests under qemu"
phase=$(date +%s)
rm -f "${build}/differential.txt"
ctest --test-dir "${build}" -LE 'sql|live|install' --no-tests=error --output-on-failure \
  -j "${jobs}" --timeout 600 || status=1
echo "arm64: unit tests in $(($(date +%s) - phase)) s"

echo "==== arm64: the differential series against x86-64"
if [ -f "${build}/differential.txt" ]; then
  build/differential_compare "${dir}/differential-x86_64.txt" "${build}/differential.txt" ||
    status=1
else
  echo "arm64: the cross build's differential_dump wrote no results"
  status=1
fi

echo "==== arm64: SQL regression tests through arm64 Firebird 3 under qemu"
phase=$(date +%s)
# A Firebird home of the root's engine, plugins and messages with the root's own plugins.conf
# (the home's link to /etc would reach this machine's), and isql-fb as qemu runs it; the private
# Firebird roots of the SQL tests are made from that home.
home="${dir}/firebird-home"
mkdir -p "${home}"
for entry in plugins intl lib firebird.msg; do
  ln -sfn "${root}/usr/lib/aarch64-linux-gnu/firebird/3.0/${entry}" "${home}/${entry}"
done
cp "${root}/etc/firebird/3.0/plugins.conf" "${home}/plugins.conf"
printf '#!/bin/sh\nexec %s -L %s %s/usr/bin/isql-fb "$@"\n' "${qemu}" "${root}" "${root}" \
  >"${dir}/isql-fb"
chmod 755 "${dir}/isql-fb"
# The no-leak tests (a million calls) would take minutes under emulation, and the install tests
# install into this machine's Firebird; they run on x86-64 only.
QAL_ISQL="${dir}/isql-fb" QAL_FIREBIRD_HOME="${home}" \
  ctest --test-dir "${build}" -L sql -E 'no_leak|install' --no-tests=error --output-on-failure \
  -j "${jobs}" --timeout 600 || status=1
echo "arm64: SQL tests in $(($(date +%s) - phase)) s"

echo "==== arm64: the Debian 12 arm64 package installed in a fresh arm64 root"
phase=$(date +%s)
version=$(sed -n '1s/^qal-stat (\([^)]*\)).*/\1/p' debian/changelog)
deb="${top}/build/packages/firebird3.0-qal-stat_${version}_arm64.deb"
test_root="${dir}/package-test"
package_files="${dir}/package-files"
if ! tools/package debian12-arm64; then
  echo "arm64: building the arm64 package failed"
  status=1
else
  # The package's legacy module, built with Debian's flags, must give the tested cross build's
  # bits; its differential series runs beside the install test.
  rm -rf "${package_files}"
  dpkg-deb -x "${deb}" "${package_files}"
  "${qemu}" -L "${root}" "${build}/tests/support/differential_dump" \
    "${package_files}/usr/lib/aarch64-linux-gnu/firebird/3.0/UDF/qal_stat/qal_stat.so" \
    "${dir}/differential-package.txt" >/dev/null &
  dump=$!
  if ! tools/arm64-root --fresh "${dir}" "${test_root}"; then
    echo "arm64: making a fresh arm64 root failed"
    status=1
  elif OUTSIDE=${top} tools/arm64-root --run "${test_root}" \
    "${top}/tests/packages/run-debian-package-test" "${deb}" "$(firebird_free_port)"; then
    echo "arm64: $(basename "${deb}") install test passed in $(($(date +%s) - phase)) s"
  else
    echo "arm64: $(basename "${deb}") install test FAILED after $(($(date +%s) - phase)) s"
    status=1
  fi
  if wait "${dump}" && [ -f "${build}/differential.txt" ] &&
    cmp -s "${build}/differential.txt" "${dir}/differential-package.txt"; then
    echo "arm64: the package's qal_stat.so gives the cross build's bits in all" \
      "$(wc -l <"${dir}/differential-package.txt") differential results"
  else
    build/differential_compare "${build}/differential.txt" "${dir}/differential-package.txt" ||
      true
    echo "arm64: the package's qal_stat.so differs from the tested cross build"
    status=1
  fi
  rm -rf "${test_root:?}" "${package_files:?}"
fi

echo "arm64: stage took $(($(date +%s) - started)) s"
exit "${status}"
