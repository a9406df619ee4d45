#!/usr/bin/env bash
# The module's dynamic symbol table holds exactly the names in exports.txt, it needs no C++
# runtime, and its version record carries the expected values.
# Usage: check_module.sh qal_stat.so exports.txt "Company name" file-version product-version
#          "Product name"
set -euo pipefail
module=$1 expected=$2 company=$3 file_version=$4 product_version=$5 product_name=$6
status=0

exported=$(nm -D --defined-only "$module" | awk '{print $NF}' | LC_ALL=C sort)
if ! diff <(LC_ALL=C sort "$expected") <(echo "$exported"); then
  echo "FAIL: exported names differ from $expected (< expected, > exported)"
  status=1
fi

needed=$(readelf -d "$module" | awk '/NEEDED/ {print $NF}')
if echo "$needed" | grep -E 'libstdc\+\+|libgcc_s' >/dev/null; then
  echo "FAIL: the module needs a C++ runtime: $needed"
  status=1
fi

record=$(readelf -p .qal_stat.version "$module")
for entry in "FileVersion=$file_version" "ProductVersion=$product_version" \
  "ProductName=$product_name" "CompanyName=$company"; do
  if ! grep -qF "$entry" <<<"$record"; then
    echo "FAIL: version record lacks '$entry'"
    status=1
  fi
done

[ "$status" -eq 0 ] && echo "module checks passed"
exit "$status"
