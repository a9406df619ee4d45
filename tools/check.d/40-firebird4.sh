#!/usr/bin/env bash
# Firebird 4.0: makes a Debian 13 root (debootstrap --variant=minbase trixie, from the mirror
# that apt uses here) in build-firebird4/, installs Firebird 4.0 and a toolchain into it, and
# runs, inside it against Firebird 4.0:
#  1. the Firebird tests (SQL regression, UDR, no-leak, install and live-server tests, both
#     modules) of the modules built on this host in build/, as users install them;
#  2. every test of a build made inside the root (gcc 14, Firebird 4's headers) in
#     build-firebird4/build.
# The checkout is bind-mounted into the root at its own path, in a mount namespace of this
# stage's own, so build folders and paths are the same inside and out (tools/debian-root.sh). A
# root made by an earlier run of the same checkout is used again when it has the same packages
# from the same mirror (CI starts clean). Needs root, debootstrap and unshare; without them the
# stage is skipped, except in CI (CI=true), where their absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "${jobs}" -gt 8 ] && jobs=8
dir="${top}/build-firebird4"
root="${dir}/trixie"
packages=(firebird4.0-server firebird4.0-utils firebird-dev g++ cmake make pkg-config binutils
  libgtest-dev libgmock-dev libbenchmark-dev libhwy-dev pdqsort-dev time patch)

# shellcheck source=../debian-root.sh
. tools/debian-root.sh
mapfile -t missing < <(debian_root_tools_missing)
# shellcheck source=../stage-needs.sh
. tools/stage-needs.sh
stage_needs firebird4 "${missing[@]}"
debian_mirror

started=$(date +%s)
debian_root_make firebird4 trixie "${root}" "${packages[@]}"
echo "firebird4: root ready in $(($(date +%s) - started)) s;" \
  "$(chroot "${root}" dpkg-query -W -f='firebird4.0-server ${Version}, ' firebird4.0-server)$(
    chroot "${root}" g++ --version | head -n 1)"

status=0
# The host's build as tools/check makes it (tools/demo configures it without tests).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=ON >/dev/null
cmake --build build -j "${jobs}" >/dev/null
echo "==== firebird4: the modules built on this host, against Firebird 4.0"
phase=$(date +%s)
debian_root_test_host_modules firebird4 "${root}" || status=1
echo "firebird4: host modules tested in $(($(date +%s) - phase)) s"

echo "==== firebird4: built inside the root (gcc 14, Firebird 4's headers), every test"
debian_root_build_and_test firebird4 "${root}" "${dir}" -DCMAKE_BUILD_TYPE=Release \
  -DQAL_BUILD_TESTS=ON -DQAL_BUILD_BENCHMARKS=ON || status=1
echo "firebird4: stage took $(($(date +%s) - started)) s"
exit "${status}"
