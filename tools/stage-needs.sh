# What a tools/check.d stage does when tools it needs are missing; sourced (bash):
#
#   stage_needs NAME [MISSING...]
#       returns when nothing is missing; otherwise names what is missing and ends the stage:
#       in CI (CI=true) as a failure, since CI installs everything, elsewhere as skipped (77).
stage_needs() {
  local name=$1 list
  shift
  [ $# -ne 0 ] || return 0
  list=$(printf '%s, ' "$@")
  if [ "${CI:-}" = "true" ]; then
    echo "${name}: needs ${list%, } (see .ci/packages)"
    exit 1
  fi
  echo "skipped: needs ${list%, }"
  exit 77
}
