#!/usr/bin/env bash
# Firebird 5.0, from the upstream build in ../shared/firebird5/ (the checkout's sibling folder;
# a clone without it skips this stage, saying so in one line). In a Debian 13 root with a
# toolchain (build-roots/trixie-firebird5, kept for later runs), Firebird 5.0.4 unpacked afresh
# into /opt/firebird on every run, and then:
#  1. the upstream tarball that tools/package made (build/packages) installed, declared,
#     granted, used and uninstalled as its INSTALL.txt says (tests/packages/run-upstream-tarball-test);
#  2. the project's Firebird tests (CTest labels sql, udr, live, install) of the modules built on
#     this host in build/;
#  3. the same tests of a build made inside the root against Firebird 5.0's own headers and
#     client library (found through /opt/firebird, as CMake finds an upstream install), in
#     build-firebird5/build.
# Needs root, debootstrap and unshare; without them the stage is skipped, except in CI
# (CI=true), where their absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "${jobs}" -le 8 ] || jobs=8
firebird5="${top}/../shared/firebird5/firebird-5.0.4-debian13-amd64.tar.xz"
if [ ! -f "${firebird5}" ]; then
  echo "skipped: no Firebird 5.0 tree (../shared/firebird5/ is absent)"
  exit 77
fi

# shellcheck source=../debian-root.sh
. tools/debian-root.sh
mapfile -t missing < <(debian_root_tools_missing)
# shellcheck source=../stage-needs.sh
. tools/stage-needs.sh
stage_needs firebird5 "${missing[@]}"
debian_mirror
# shellcheck source=../firebird/server.sh
. tools/firebird/server.sh

started=$(date +%s)
# The toolchain of the Firebird 4 stage's root, and what Firebird 5.0 needs at run time
# (../shared/firebird5/README.txt); no Debian Firebird.
packages=(g++ cmake make binutils libgtest-dev libgmock-dev libbenchmark-dev libhwy-dev
  pdqsort-dev time patch libicu76 libtommath1 libtomcrypt1 libedit2 libncursesw6 zlib1g
  xz-utils)
root="${top}/build-roots/trixie-firebird5"
debian_root_make firebird5 trixie "${root}" "${packages[@]}"
rm -rf "${root}/opt/firebird"
mkdir -p "${root}/opt"
tar -C "${root}/opt" -xJf "${firebird5}"
echo /opt/firebird/lib >"${root}/etc/ld.so.conf.d/firebird5.conf"
chroot "${root}" ldconfig
echo "firebird5: root ready in $(($(date +%s) - started)) s; $(chroot "${root}" \
  /opt/firebird/bin/isql -z </dev/null 2>/dev/null | head -n 1)"

status=0
version=$(sed -n 's/^project(qal_stat VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
tarball="build/packages/qal-stat-${version}-linux-$(dpkg --print-architecture).tar.xz"
[ -f "${tarball}" ] || tools/package tarball
echo "==== firebird5: $(basename "${tarball}") installed into Firebird 5.0 as INSTALL.txt says"
phase=$(date +%s)
port=$(firebird_free_port)
if in_root_isolated "${root}" tests/packages/run-upstream-tarball-test "${tarball}" "${port}"; then
  echo "firebird5: tarball install test passed in $(($(date +%s) - phase)) s"
else
  echo "firebird5: tarball install test FAILED after $(($(date +%s) - phase)) s"
  status=1
fi

firebird_labels='sql|udr|live|install'
echo "==== firebird5: the modules built on this host, against Firebird 5.0"
phase=$(date +%s)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=ON >/dev/null
cmake --build build -j "${jobs}" >/dev/null
debian_root_test_host_modules firebird5 "${root}" QAL_FIREBIRD_HOME=/opt/firebird || status=1
echo "firebird5: host modules tested in $(($(date +%s) - phase)) s"

echo "==== firebird5: built inside the root against Firebird 5.0's headers"
dir="${top}/build-firebird5"
mkdir -p "${dir}"
# A configure that finds no headers leaves the UDR module out and names the package; the next
# configure that finds them (here: the upstream folder named) builds it.
rm -rf "${dir}/configure-check"
if in_root "${root}" cmake -S . -B build-firebird5/configure-check -DQAL_BUILD_TESTS=OFF \
  -DQAL_BUILD_BENCHMARKS=OFF -DQAL_FIREBIRD_HOME=/nonexistent >"${dir}/configure-check.log" 2>&1 &&
  grep -q "qal_stat_udr is not built: firebird/Interface.h not found. Debian's firebird-dev" \
    "${dir}/configure-check.log" &&
  in_root "${root}" cmake build-firebird5/configure-check -DQAL_FIREBIRD_HOME=/opt/firebird \
    >>"${dir}/configure-check.log" 2>&1 &&
  grep -q "^QAL_FIREBIRD_INCLUDE_DIR:PATH=/opt/firebird/include$" \
    "${dir}/configure-check/CMakeCache.txt" &&
  grep -q "qal_stat_udr" "${dir}/configure-check/Makefile"; then
  echo "firebird5: configure without headers names firebird-dev; the next one finds" \
    "/opt/firebird/include and builds qal_stat_udr"
else
  cat "${dir}/configure-check.log"
  echo "firebird5: a configure after the headers appeared did not take up the UDR module"
  status=1
fi
debian_root_build_and_test firebird5 "${root}" "${dir}" -DCMAKE_BUILD_TYPE=Release \
  -DQAL_BUILD_TESTS=ON -DQAL_BUILD_BENCHMARKS=OFF -DQAL_BUILD_UDR=ON -- \
  -L "${firebird_labels}" || status=1
echo "firebird5: stage took $(($(date +%s) - started)) s"
exit "${status}"
