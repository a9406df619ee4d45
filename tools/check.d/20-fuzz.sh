#!/usr/bin/env bash
# Builds the libFuzzer target with clang (AddressSanitizer + UndefinedBehaviorSanitizer) in
# build-fuzz and runs it for a bounded time from the seed corpus in tests/fuzz/corpus. Fails on
# any crash, broken invariant, leak or sanitizer report. QAL_FUZZ_SECONDS overrides the 60 s.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
seconds=${QAL_FUZZ_SECONDS:-60}
dir=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "${dir}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQAL_FUZZ=ON \
  -DQAL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "${dir}" --target qal_fuzz -j "${jobs}"

# The run grows its own corpus; the seeds in the repository stay as they are.
rm -rf "${dir}/corpus" "${dir}/artifacts"
mkdir -p "${dir}/corpus" "${dir}/artifacts"
cp tests/fuzz/corpus/* "${dir}/corpus/"
"${dir}/tests/fuzz/qal_fuzz" -max_total_time="${seconds}" -max_len=1024 -timeout=30 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="${dir}/artifacts/" \
  "${dir}/corpus" 2>"${dir}/fuzz.log" || {
  tail -n 60 "${dir}/fuzz.log"
  echo "fuzzer failed; the input is in ${dir}/artifacts/"
  exit 1
}
grep -E '^stat::number_of_executed_units|^Done' "${dir}/fuzz.log" || true
