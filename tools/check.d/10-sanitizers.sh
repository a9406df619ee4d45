#!/usr/bin/env bash
# Sanitizer builds, each in its own build directory. The tests are chosen by their CTest label
# (set where each test is declared):
#   build-asan      the tests labelled asan or threads (the core's unit tests, the ABI, allocation,
#                   handle-space and concurrency suites) under AddressSanitizer +
#                   UndefinedBehaviorSanitizer (any report fails the test);
#   build-tsan      the tests labelled threads under ThreadSanitizer (any report fails them);
#   build-valgrind  the ABI test, which loads the module by path, under valgrind's memcheck with
#                   full leak checking: any memory error or definite/indirect leak fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)

# Configures `dir` with the given compile and link flags.
configure() {
  local dir=$1 compile=$2 link=$3
  cmake -S . -B "${dir}" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQAL_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="${compile}" -DCMAKE_CXX_FLAGS="${compile}" \
    -DCMAKE_EXE_LINKER_FLAGS="${link}" -DCMAKE_SHARED_LINKER_FLAGS="${link}" \
    -DCMAKE_MODULE_LINKER_FLAGS="${link}" >/dev/null
}

# Builds `dir` and runs its tests whose label matches `labels` (a CTest regular expression).
build_and_test() {
  local dir=$1 labels=$2
  cmake --build "${dir}" -j "${jobs}" >/dev/null
  echo "-- ${dir}: tests labelled ${labels}"
  ctest --test-dir "${dir}" -L "${labels}" --no-tests=error --output-on-failure -j "${jobs}" |
    grep -E "tests (passed|failed)|Total Test time"
  [ "${PIPESTATUS[0]}" -eq 0 ]
}

status=0

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
asan="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
configure build-asan "${asan}" "-fsanitize=address,undefined"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_and_test build-asan "asan|threads" || status=1
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== ThreadSanitizer"
configure build-tsan "-fsanitize=thread -g" "-fsanitize=thread"
cmake --build build-tsan -j "${jobs}" >/dev/null
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
tsan=(ctest --test-dir build-tsan -L threads --no-tests=error --output-on-failure -j "${jobs}")
log=build-tsan/threads.log
if ! "${tsan[@]}" >"${log}" 2>&1; then
  # Some kernels randomise mappings more widely than ThreadSanitizer's memory layout allows;
  # without address randomisation the run is the same test.
  if grep -q "unexpected memory mapping" "${log}"; then
    setarch "$(uname -m)" -R "${tsan[@]}" >"${log}" 2>&1 || status=1
  else
    status=1
  fi
fi
echo "-- build-tsan: tests labelled threads"
if [ "${status}" -ne 0 ]; then cat "${log}"; else grep -E "tests (passed|failed)|Total Test time" "${log}"; fi
if grep -q "WARNING: ThreadSanitizer" build-tsan/Testing/Temporary/LastTest.log; then status=1; fi
unset TSAN_OPTIONS

echo "== valgrind"
configure build-valgrind "-g" ""
cmake --build build-valgrind -j "${jobs}" --target qal_stat abi_test >/dev/null
# Valgrind runs x87 code at double precision and ignores the precision and flush-to-zero control
# words, so the ABI test's bit-exact arithmetic cases cannot pass under it; those run natively and
# under the sanitizers. Here valgrind's own verdict counts: a memory error or a definite or
# indirect leak makes it exit with 99.
set +e
valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --log-file=build-valgrind/valgrind.log \
  build-valgrind/tests/abi/abi_test build-valgrind/qal_stat.so >build-valgrind/abi_test.log 2>&1
code=$?
set -e
grep -E "ERROR SUMMARY|definitely lost|indirectly lost" build-valgrind/valgrind.log || true
if [ "${code}" -eq 99 ] || ! grep -q "ERROR SUMMARY: 0 errors" build-valgrind/valgrind.log; then
  cat build-valgrind/valgrind.log
  status=1
fi

exit "${status}"
