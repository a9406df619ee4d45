// Whether a benchmark run ended early (an error or a skip). Google Benchmark 1.8 replaced
// Run::error_occurred with Run::skipped; Debian 12 ships 1.7, Debian 13 ships 1.9.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

template <typename RunType>
bool EndedEarly(const RunType& run) {
  if constexpr (requires { run.skipped; }) {
    return run.skipped != decltype(run.skipped){};
  } else {
    return run.error_occurred;
  }
}

}  // namespace bench
