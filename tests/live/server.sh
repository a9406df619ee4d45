# A private Firebird server for a live test, sourced by the test scripts (bash, set -euo pipefail):
#
#   live_server_setup WORK_DIR MODULE_DIR SQL_FILE...
#       makes WORK_DIR (emptied first) with a private root, a security database whose SYSDBA
#       password is random and never printed (ISC_USER and ISC_PASSWORD are exported), and the
#       database WORK_DIR/live.fdb with the SQL files run in it; external functions load from
#       MODULE_DIR only;
#   live_server_start   starts the server on a free loopback port (sets server_pid, port);
#   firebird_server_stop  stops it (also run at exit; see tools/firebird/server.sh);
#   live_isql [ARG...]  an isql connection to the database through the server;
#   live_resident_kib FIELD   VmRSS, VmHWM, ... of the server process in kB;
#   live_fail MESSAGE   prints the message and the server's log, and exits 1.
live_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
live_tools="${live_here}/../../tools/firebird"
# shellcheck source=../../tools/firebird/server.sh
. "${live_tools}/server.sh"
live_isql_program=${QAL_ISQL:-isql-fb}
live_server_program=${QAL_FIREBIRD_SERVER:-firebird}

live_server_log() {
  cat "${live_root}"/log/firebird*.log 2>/dev/null || true
}

live_fail() {
  echo "FAILED: $*" >&2
  echo "---- the server's log" >&2
  live_server_log | tail -n 30 >&2
  exit 1
}

live_make_root() {
  "${live_tools}/make-root" "${live_root}" "${live_module_dir}" \
    "RemoteBindAddress = 127.0.0.1" "RemoteServicePort = $1" \
    "SecurityDatabase = ${live_security}" "ServerMode = Super" "AuthServer = Srp" \
    "AuthClient = Srp" "UserManager = Srp"
}

live_embedded() {
  "${live_tools}/run" "${live_root}" "${live_isql_program}" -q "$@"
}

live_server_setup() {
  local work_dir=$1
  live_module_dir=$(cd "$2" && pwd)
  shift 2
  case "${work_dir}" in
    "" | /) echo "refusing WORK_DIR '${work_dir}'" >&2; exit 64 ;;
  esac
  rm -rf "${work_dir}"
  mkdir -p "${work_dir}"
  live_work=$(cd "${work_dir}" && pwd)
  live_root="${live_work}/root"
  live_database="${live_work}/live.fdb"
  live_security="${live_root}/security3.fdb"
  trap 'firebird_server_stop; rm -f "${live_work}/password.sql"' EXIT
  trap 'exit 130' INT TERM

  local password
  password=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' | cut -c1-24)
  export ISC_USER=SYSDBA
  export ISC_PASSWORD="${password}"

  live_make_root 3050
  local log="${live_work}/setup.log"
  printf "CREATE DATABASE '%s' USER 'SYSDBA';\n" "${live_security}" | live_embedded >"${log}" 2>&1 || true
  (
    umask 077
    printf "CREATE USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "${password}" \
      >"${live_work}/password.sql"
  )
  live_embedded -user SYSDBA -i "${live_work}/password.sql" "${live_security}" >>"${log}" 2>&1 || true
  rm -f "${live_work}/password.sql"
  local file
  {
    printf "CREATE DATABASE '%s' USER 'SYSDBA' PAGE_SIZE 8192;\n" "${live_database}"
    for file in "$@"; do printf "INPUT '%s';\n" "$(cd "$(dirname "${file}")" && pwd)/$(basename "${file}")"; done
  } | live_embedded >>"${log}" 2>&1 || true
  if [ -s "${log}" ]; then
    cat "${log}" >&2
    live_fail "setting up the databases"
  fi
}

live_server_start() {
  firebird_server_start live_make_root "${live_root}" "${live_server_program}" "${live_work}/server.out"
  [ -n "${port}" ] || live_fail "could not start the server"
}

live_isql() {
  "${live_tools}/run" "${live_root}" "${live_isql_program}" -q "127.0.0.1/${port}:${live_database}" "$@"
}

live_resident_kib() {
  awk -v key="$1:" '$1 == key { print $2 }' "/proc/${server_pid}/status"
}
