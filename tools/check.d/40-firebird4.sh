#!/usr/bin/env bash
# Firebird 4.0: makes a Debian 13 root (debootstrap --variant=minbase trixie, from the mirror
# that apt uses here) in build-firebird4/, installs Firebird 4.0 and a toolchain into it, and
# runs, inside it against Firebird 4.0:
#  1. the Firebird tests (SQL regression, UDR, no-leak, install and live-server tests, both
#     modules) of the modules built on this host in build/, as users install them;
#  2. every test of a build made inside the root (gcc 14, Firebird 4's headers) in
#     build-firebird4/build.
# The checkout is bind-mounted into the root at its own path, in a mount namespace of this
# stage's own, so build folders and paths are the same inside and out. A root made by an earlier
# run of the same checkout is used again when it has the same packages from the same mirror
# (CI starts clean). Needs root, debootstrap and unshare; without them the stage is skipped,
# except in CI (CI=true), where their absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "${jobs}" -gt 8 ] && jobs=8
dir="${top}/build-firebird4"
root="${dir}/trixie"
packages=(firebird4.0-server firebird4.0-utils firebird-dev g++ cmake make pkg-config binutils
  libgtest-dev libgmock-dev libbenchmark-dev libhwy-dev pdqsort-dev time patch)

missing=()
[ "$(id -u)" -eq 0 ] || missing+=("root")
command -v debootstrap >/dev/null || missing+=("debootstrap")
command -v unshare >/dev/null || missing+=("unshare (util-linux)")
if [ "${#missing[@]}" -ne 0 ]; then
  list=$(printf '%s, ' "${missing[@]}")
  if [ "${CI:-}" = "true" ]; then
    echo "firebird4: needs ${list%, } (see .ci/packages)"
    exit 1
  fi
  echo "skipped: needs ${list%, }"
  exit 0
fi

# Debian's main archive as apt here reaches it (deb822 URIs: or one-line deb entries).
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list
do
  [ -f "${file}" ] && sources+=("${file}")
done
mirror=""
if [ "${#sources[@]}" -ne 0 ]; then
  mirror=$(awk '
    /^[ \t]*URIs:/ { for (i = 2; i <= NF; i++) print $i }
    /^[ \t]*deb[ \t]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' \
    "${sources[@]}" | grep -E '/debian/?$' | head -n 1) || true
fi
mirror=${mirror:-http://deb.debian.org/debian}

# Runs a command inside ROOT, in the checkout's folder, with the checkout (and so every build
# folder) bind-mounted at its own path, /proc and /dev. The mounts live in a mount namespace of
# the command's own, so that nothing outlives it. Where that cannot be had (inside a chroot,
# whose / is no mount point, the namespace's mounts cannot be made private), the mounts are
# made here once per root and taken down when the stage ends, and before the root is removed.
if unshare -m --propagation private true 2>/dev/null; then
  isolated=1
else
  isolated=0
fi
mounted=()
mounted_root=""
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
  mounted_root=""
}
trap unmount_all EXIT
# Mounts under $1 that an earlier run left (killed before it could take them down).
mounts_under() {
  awk -v r="$1" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo
}
remove_root() {
  local leftover
  unmount_all
  for leftover in $(mounts_under "$1" | sort -r); do
    umount -l "${leftover}" || true
  done
  if [ -n "$(mounts_under "$1")" ]; then
    echo "firebird4: $1 still has mounts inside; not removing it"
    exit 1
  fi
  rm -rf "${1:?}"
}
in_root() {
  local target=$1
  shift
  mkdir -p "${target}${top}"
  if [ "${isolated}" -eq 1 ]; then
    unshare -m --propagation private bash -c '
      target=$1 top=$2
      shift 2
      mount --bind "${top}" "${target}${top}" && mount -t proc proc "${target}/proc" &&
        mount --bind /dev "${target}/dev" && exec "$@"' bash "${target}" "${top}" \
      chroot "${target}" "${in_root_command[@]}" "$@"
  else
    if [ "${mounted_root}" != "${target}" ]; then
      unmount_all
      mounted_root=${target}
      mount --bind "${top}" "${target}${top}" || return 1
      mounted+=("${target}${top}")
      mount -t proc proc "${target}/proc" || return 1
      mounted+=("${target}/proc")
      mount --bind /dev "${target}/dev" || return 1
      mounted+=("${target}/dev")
    fi
    chroot "${target}" "${in_root_command[@]}" "$@"
  fi
}
# The command's environment: the root's own programs, nothing of this one's but CI.
in_root_command=(/usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
  DEBIAN_FRONTEND=noninteractive "CI=${CI:-}" bash -c 'cd "$0" && exec "$@"' "${top}")

started=$(date +%s)
stamp="${root}/.qal-root"
wanted="trixie ${mirror} ${packages[*]}"
if [ -f "${stamp}" ] && [ "$(cat "${stamp}")" = "${wanted}" ]; then
  echo "firebird4: using the Debian 13 root made earlier in ${root}"
else
  echo "firebird4: making a Debian 13 root in ${root} from ${mirror}"
  remove_root "${root}"
  remove_root "${root}.new"
  mkdir -p "${dir}"
  if ! debootstrap --variant=minbase trixie "${root}.new" "${mirror}" >"${dir}/debootstrap.log" 2>&1
  then
    tail -n 20 "${dir}/debootstrap.log"
    echo "firebird4: debootstrap failed (log: ${dir}/debootstrap.log)"
    exit 1
  fi
  # Services are never started inside the root.
  printf '#!/bin/sh\nexit 101\n' >"${root}.new/usr/sbin/policy-rc.d"
  chmod 755 "${root}.new/usr/sbin/policy-rc.d"
  if ! in_root "${root}.new" sh -c "apt-get update -qq &&
      apt-get install -y -qq --no-install-recommends ${packages[*]}" >"${dir}/install.log" 2>&1
  then
    tail -n 20 "${dir}/install.log"
    echo "firebird4: installing Firebird 4.0 into the root failed (log: ${dir}/install.log)"
    exit 1
  fi
  unmount_all
  echo "${wanted}" >"${root}.new/.qal-root"
  mv "${root}.new" "${root}"
fi
echo "firebird4: root ready in $(($(date +%s) - started)) s;" \
  "$(chroot "${root}" dpkg-query -W -f='firebird4.0-server ${Version}, ' firebird4.0-server)$(
    chroot "${root}" g++ --version | head -n 1)"

# The Firebird tests carry these CTest labels.
firebird_labels='sql|udr|live|install'

status=0
# The host's build as tools/check makes it (tools/demo configures it without tests).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQAL_BUILD_TESTS=ON >/dev/null
cmake --build build -j "${jobs}" >/dev/null
echo "==== firebird4: the modules built on this host, against Firebird 4.0"
phase=$(date +%s)
# The modules tested must stay the host's own: a test that runs make in build/ (the uninstall
# target) lets the root's CMake regenerate the build system there, which must rebuild nothing.
modules=(build/qal_stat.so build/qal_stat_udr.so)
built_here=$(sha256sum "${modules[@]}")
in_root "${root}" ctest --test-dir build -L "${firebird_labels}" --no-tests=error \
  --output-on-failure -j "${jobs}" || status=1
if [ "$(sha256sum "${modules[@]}")" != "${built_here}" ]; then
  echo "firebird4: the host's modules were rebuilt inside the root"
  status=1
fi
# The host's CMake takes the build folder back.
cmake build >/dev/null
echo "firebird4: host modules tested in $(($(date +%s) - phase)) s"

echo "==== firebird4: built inside the root (gcc 14, Firebird 4's headers), every test"
phase=$(date +%s)
if in_root "${root}" cmake -S . -B build-firebird4/build -DCMAKE_BUILD_TYPE=Release \
  -DQAL_BUILD_TESTS=ON -DQAL_BUILD_BENCHMARKS=ON >"${dir}/cmake.log" 2>&1 &&
  in_root "${root}" cmake --build build-firebird4/build -j "${jobs}" >"${dir}/build.log" 2>&1; then
  echo "firebird4: built in $(($(date +%s) - phase)) s"
  in_root "${root}" ctest --test-dir build-firebird4/build --no-tests=error --output-on-failure \
    -j "${jobs}" || status=1
else
  cat "${dir}/cmake.log"
  grep -E -B2 -A12 'error|Error' "${dir}/build.log" | head -n 80
  echo "firebird4: the build inside the root failed (logs: ${dir}/cmake.log, ${dir}/build.log)"
  status=1
fi
echo "firebird4: stage took $(($(date +%s) - started)) s"
exit "${status}"
