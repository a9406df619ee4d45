#!/usr/bin/env bash
# The UDR module's dynamic symbol table holds exactly the engine's entry point, it needs no C++
# runtime, and the name the engine loads it by is the same file.
# Usage: check_udr_module.sh qal_stat_udr.so
set -euo pipefail
module=$1
status=0

exported=$(nm -D --defined-only "$module" | awk '{print $NF}')
if [ "$exported" != "firebird_udr_plugin" ]; then
  echo "FAIL: the module exports other names than firebird_udr_plugin:"
  echo "$exported"
  status=1
fi

needed=$(readelf -d "$module" | awk '/NEEDED/ {print $NF}')
if echo "$needed" | grep -E 'libstdc\+\+|libgcc_s|libfbclient' >/dev/null; then
  echo "FAIL: the module needs a runtime it should not: $needed"
  status=1
fi

engine_name="$(dirname "$module")/lib$(basename "$module")"
if [ ! "$module" -ef "$engine_name" ]; then
  echo "FAIL: $engine_name is not the module itself"
  status=1
fi

[ "$status" -eq 0 ] && echo "UDR module checks passed"
exit "$status"
