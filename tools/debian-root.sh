# Debian roots made by debootstrap, for the stages and tools that build or test inside a Debian
# release of their own; sourced (bash, set -euo pipefail) with `top` set to the checkout:
#
#   debian_root_tools_missing   prints, one per line, what making a root needs and is missing
#                               (root, debootstrap, unshare); nothing when all is there
#   debian_mirror               Debian's main archive as apt here reaches it (sets `mirror`)
#   debian_root_make NAME SUITE ROOT [PACKAGE...]
#       makes ROOT (debootstrap --variant=minbase SUITE from `mirror`, then the packages), or
#       keeps the one an earlier run made when it has the same suite, mirror and packages; its
#       install log goes beside it, NAME-install.log. The suite's bare root,
#       build-roots/SUITE-base in the checkout, is made once and copied for each root. A
#       PACKAGE:ARCH (libhwy-dev:arm64) adds ARCH to the root's architectures first (multiarch,
#       for a cross build).
#   debian_root_fresh SUITE ROOT
#       makes ROOT anew as a copy of the suite's bare root (for a test that needs a clean
#       system every run)
#   in_root ROOT COMMAND...     runs COMMAND inside ROOT, in the checkout's folder
#   in_root_isolated ROOT COMMAND...
#       the same in a PID namespace of its own: ROOT's /proc shows only COMMAND's processes, and
#       any process it leaves running (a server) ends when COMMAND ends
#   remove_root ROOT            takes down what is mounted inside ROOT and removes it
#   debian_root_build_and_test NAME ROOT DIR CMAKE_ARG... -- CTEST_ARG...
#       configures and builds the checkout inside ROOT in DIR/build (a folder of the checkout;
#       logs DIR/cmake.log, DIR/build.log), then runs ctest there with the CTEST_ARGs; returns 1
#       if the build or a test failed
# Services are never started while packages are installed (policy-rc.d refuses them).

debian_root_tools_missing() {
  [ "$(id -u)" -eq 0 ] || echo "root"
  command -v debootstrap >/dev/null || echo "debootstrap"
  command -v unshare >/dev/null || echo "unshare (util-linux)"
}

# shellcheck source=debian-mirror.sh
. "$(dirname "${BASH_SOURCE[0]}")/debian-mirror.sh"

# Runs a command inside ROOT, in the checkout's folder, with the checkout (and so every build
# folder) bind-mounted at its own path, /proc and /dev. The mounts live in a mount namespace of
# the command's own, so that nothing outlives it. Where that cannot be had (inside a chroot,
# whose / is no mount point, the namespace's mounts cannot be made private), the mounts are
# made here once per root and taken down when the script ends, and before the root is removed.
if unshare -m --propagation private true 2>/dev/null; then
  debian_root_isolated=1
else
  debian_root_isolated=0
fi
debian_root_mounted=()
debian_root_mounted_root=""
debian_root_unmount_all() {
  local i
  for ((i = ${#debian_root_mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${debian_root_mounted[i]}" 2>/dev/null || true
  done
  debian_root_mounted=()
  debian_root_mounted_root=""
}
trap debian_root_unmount_all EXIT
# Mounts under $1 that an earlier run left (killed before it could take them down).
debian_root_mounts_under() {
  awk -v r="$1" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo
}
remove_root() {
  local leftover
  debian_root_unmount_all
  for leftover in $(debian_root_mounts_under "$1" | sort -r); do
    umount -l "${leftover}" || true
  done
  if [ -n "$(debian_root_mounts_under "$1")" ]; then
    echo "$1 still has mounts inside; not removing it" >&2
    return 1
  fi
  rm -rf "${1:?}"
}
# The command's environment: the root's own programs, nothing of this one's but CI.
debian_root_command() {
  in_root_command=(/usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
    DEBIAN_FRONTEND=noninteractive "CI=${CI:-}" bash -c 'cd "$0" && exec "$@"' "${top}")
}
in_root() {
  local target=$1
  shift
  debian_root_command
  mkdir -p "${target}${top}"
  if [ "${debian_root_isolated}" -eq 1 ]; then
    unshare -m --propagation private bash -c '
      target=$1 top=$2
      shift 2
      mount --bind "${top}" "${target}${top}" && mount -t proc proc "${target}/proc" &&
        mount --bind /dev "${target}/dev" && exec "$@"' bash "${target}" "${top}" \
      chroot "${target}" "${in_root_command[@]}" "$@"
  else
    if [ "${debian_root_mounted_root}" != "${target}" ]; then
      debian_root_unmount_all
      debian_root_mounted_root=${target}
      mount --bind "${top}" "${target}${top}" || return 1
      debian_root_mounted+=("${target}${top}")
      mount -t proc proc "${target}/proc" || return 1
      debian_root_mounted+=("${target}/proc")
      mount --bind /dev "${target}/dev" || return 1
      debian_root_mounted+=("${target}/dev")
    fi
    chroot "${target}" "${in_root_command[@]}" "$@"
  fi
}
in_root_isolated() {
  local target=$1
  shift
  debian_root_command
  mkdir -p "${target}${top}"
  unshare -m -p -f --propagation private bash -c '
    target=$1 top=$2
    shift 2
    mount --bind "${top}" "${target}${top}" && mount -t proc proc "${target}/proc" &&
      mount --bind /dev "${target}/dev" && exec "$@"' bash "${target}" "${top}" \
    chroot "${target}" "${in_root_command[@]}" "$@"
}

# The suite's bare root (debootstrap alone), made once per suite and mirror.
debian_root_base() {
  local suite=$1
  local logs="${top}/build-roots"
  local base="${logs}/${suite}-base"
  local wanted="${suite} ${mirror} minbase"
  if [ -f "${base}/.qal-root" ] && [ "$(cat "${base}/.qal-root")" = "${wanted}" ]; then
    return 0
  fi
  echo "making a bare Debian ${suite} root in ${base} from ${mirror}"
  remove_root "${base}" && remove_root "${base}.new" || return 1
  mkdir -p "${logs}"
  if ! debootstrap --variant=minbase "${suite}" "${base}.new" "${mirror}" \
    >"${logs}/${suite}-debootstrap.log" 2>&1; then
    tail -n 20 "${logs}/${suite}-debootstrap.log"
    echo "debootstrap ${suite} failed (log: ${logs}/${suite}-debootstrap.log)"
    return 1
  fi
  printf '#!/bin/sh\nexit 101\n' >"${base}.new/usr/sbin/policy-rc.d"
  chmod 755 "${base}.new/usr/sbin/policy-rc.d"
  echo "${wanted}" >"${base}.new/.qal-root"
  mv "${base}.new" "${base}"
}

debian_root_fresh() {
  local suite=$1 target=$2
  debian_root_base "${suite}" || return 1
  remove_root "${target}" || return 1
  mkdir -p "$(dirname "${target}")"
  cp -a "${top}/build-roots/${suite}-base" "${target}"
  rm -f "${target}/.qal-root"
  # debootstrap writes no /etc/hosts, which names localhost on every installed system.
  [ -f "${target}/etc/hosts" ] ||
    printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' \
      >"${target}/etc/hosts"
}

debian_root_make() {
  local name=$1 suite=$2 target=$3
  shift 3
  local logs
  logs=$(dirname "${target}")
  local wanted="${suite} ${mirror} $*"
  if [ -f "${target}/.qal-root" ] && [ "$(cat "${target}/.qal-root")" = "${wanted}" ]; then
    echo "${name}: using the Debian ${suite} root made earlier in ${target}"
    return 0
  fi
  echo "${name}: making a Debian ${suite} root in ${target}"
  debian_root_fresh "${suite}" "${target}.new" || return 1
  local package add_architectures=""
  for package in "$@"; do
    case "${package}" in
      *:*) add_architectures+="dpkg --add-architecture ${package##*:} && " ;;
    esac
  done
  if [ $# -ne 0 ] && ! in_root "${target}.new" sh -c "${add_architectures}apt-get update -qq &&
      apt-get install -y -qq --no-install-recommends $*" >"${logs}/${name}-install.log" 2>&1
  then
    tail -n 20 "${logs}/${name}-install.log"
    echo "${name}: installing packages into the ${suite} root failed" \
      "(log: ${logs}/${name}-install.log)"
    return 1
  fi
  debian_root_unmount_all
  remove_root "${target}" || return 1
  echo "${wanted}" >"${target}.new/.qal-root"
  mv "${target}.new" "${target}"
}

debian_root_build_and_test() {
  local name=$1 target=$2 dir=$3 phase status=0
  shift 3
  local configure=()
  while [ $# -ne 0 ] && [ "$1" != -- ]; do
    configure+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  local build="${dir#"${top}"/}/build"
  phase=$(date +%s)
  if in_root "${target}" cmake -S . -B "${build}" "${configure[@]}" >"${dir}/cmake.log" 2>&1 &&
    in_root "${target}" cmake --build "${build}" -j "${jobs:-2}" >"${dir}/build.log" 2>&1; then
    echo "${name}: built in $(($(date +%s) - phase)) s, against" \
      "$(sed -n 's/^QAL_FIREBIRD_INCLUDE_DIR:PATH=//p' "${dir}/build/CMakeCache.txt")"
    in_root "${target}" ctest --test-dir "${build}" --no-tests=error --output-on-failure \
      -j "${jobs:-2}" "$@" || status=1
  else
    cat "${dir}/cmake.log"
    grep -E -B2 -A12 'error|Error' "${dir}/build.log" | head -n 80
    echo "${name}: the build inside the root failed (logs: ${dir}/cmake.log, ${dir}/build.log)"
    status=1
  fi
  return "${status}"
}

# debian_root_test_host_modules NAME ROOT [VAR=VALUE...]: the Firebird tests (CTest labels sql,
# udr, live, install) of the host's build in build/, run inside ROOT with the environment given.
# The modules tested must stay the host's own: a test that runs make in build/ (the uninstall
# target) lets the root's CMake regenerate the build system there, which must rebuild nothing;
# the host's CMake then takes the build folder back. Returns 1 if a test failed or the modules
# changed.
debian_root_test_host_modules() {
  local name=$1 target=$2 status=0 built_here
  shift 2
  local modules=(build/qal_stat.so build/qal_stat_udr.so)
  built_here=$(sha256sum "${modules[@]}")
  in_root "${target}" env "$@" ctest --test-dir build -L 'sql|udr|live|install' \
    --no-tests=error --output-on-failure -j "${jobs:-2}" || status=1
  if [ "$(sha256sum "${modules[@]}")" != "${built_here}" ]; then
    echo "${name}: the host's modules were rebuilt inside the root"
    status=1
  fi
  cmake build >/dev/null
  return "${status}"
}
