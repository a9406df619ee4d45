# One Firebird server process on a free loopback port, for the scripts that test against a real
# server; sourced (bash, set -euo pipefail):
#
#   firebird_port_in_use PORT    whether something listens on 127.0.0.1:PORT
#   firebird_free_port           prints a port in 20000-59999 on which nothing listens now
#   firebird_server_start MAKE_ROOT ROOT PROGRAM OUTPUT
#       picks a free port, runs "MAKE_ROOT PORT" (which writes ROOT's configuration for it) and
#       starts PROGRAM in ROOT through tools/firebird/run, its output in OUTPUT; up to five
#       ports are tried. Sets server_pid and port; port stays empty when no server listened.
#   firebird_server_stop         stops the server (TERM, then KILL after 10 seconds)
firebird_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
server_pid=""
port=""

firebird_port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

firebird_free_port() {
  local candidate
  while :; do
    candidate=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    firebird_port_in_use "${candidate}" || break
  done
  echo "${candidate}"
}

firebird_server_stop() {
  if [ -n "${server_pid}" ] && kill -0 "${server_pid}" 2>/dev/null; then
    kill -TERM "${server_pid}" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "${server_pid}" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "${server_pid}" 2>/dev/null || true
    wait "${server_pid}" 2>/dev/null || true
  fi
  server_pid=""
}

firebird_server_start() {
  # Names unlikely to hide a variable that MAKE_ROOT reads (bash scopes locals dynamically).
  local start_make_root=$1 start_root=$2 start_program=$3 start_output=$4
  local start_attempt start_candidate
  port=""
  for start_attempt in 1 2 3 4 5; do
    start_candidate=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    firebird_port_in_use "${start_candidate}" && continue
    "${start_make_root}" "${start_candidate}"
    "${firebird_tools}/run" "${start_root}" "${start_program}" >"${start_output}" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 100); do
      kill -0 "${server_pid}" 2>/dev/null || break
      firebird_port_in_use "${start_candidate}" && break
      sleep 0.1
    done
    if kill -0 "${server_pid}" 2>/dev/null && firebird_port_in_use "${start_candidate}"; then
      port=${start_candidate}
      return 0
    fi
    echo "the server did not listen on port ${start_candidate} (attempt ${start_attempt})" >&2
    firebird_server_stop
  done
}
